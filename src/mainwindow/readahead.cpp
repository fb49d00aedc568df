// The idle-time reader of lists: one dataset at a time, opened in slices.
#include "mainwindow/readahead.h"

#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"

ReadAhead::ReadAhead(Connection &db, QObject *parent)
    : QObject(parent)
    , m_db(db)
{
    // A zero timer runs once the events waiting have been handled: the loop's idle time.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { slice(); });
}

ReadAhead::~ReadAhead() = default;

void ReadAhead::start()
{
    if (m_timer.isActive() || m_queries.isEmpty())
        return;
    m_next = 0;
    m_timer.start();
}

void ReadAhead::stop()
{
    m_timer.stop();
    m_reading.reset();
}

namespace {
// No slice waits for another program's lock: a read that would wait is given up (the window
// then reads the list itself, waiting as usual), so that idle time never holds the loop.
class NoWaiting
{
public:
    explicit NoWaiting(Connection &db)
        : m_db(db)
        , m_wait(db.busyTimeout())
    {
        db.setBusyTimeout(0);
    }
    ~NoWaiting() { m_db.setBusyTimeout(m_wait); }
    NoWaiting(const NoWaiting &) = delete;
    NoWaiting &operator=(const NoWaiting &) = delete;

private:
    Connection &m_db;
    int m_wait;
};
} // namespace

void ReadAhead::slice()
{
    // Never opens the file itself: a closed connection is closed on purpose (maintenance
    // replacing the file, the end of the program).
    if (!m_db.connected()) {
        stop();
        return;
    }
    const NoWaiting noWaiting(m_db);
    try {
        if (!m_reading) {
            if (m_next >= m_queries.size() || m_db.onServer()) {
                stop();
                return;
            }
            m_reading = std::make_unique<Dataset>(m_db, m_queries.at(m_next++));
            m_reading->beginOpen();
            // Rows another dataset already shares need no read.
            if (!m_reading->reading()) {
                m_reading.reset();
                return;
            }
        }
        if (m_reading->readSome(sliceNs)) {
            // The rows stay with the connection's shared rows; this dataset is not needed.
            m_reading.reset();
        }
    } catch (const DataError &) {
        // Only a speed-up: the window that opens the list reads it and reports what fails.
        m_reading.reset();
    }
}
