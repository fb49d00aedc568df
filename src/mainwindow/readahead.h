// Reading lists ahead in the event loop's idle time, so that a window's first opening finds
// its rows already read.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

class Connection;
class Dataset;

// Reads each statement's rows into the connection's shared rows, one at a time, in slices of
// a few milliseconds between which the event loop handles input and painting. What the user
// sees does not change: a window opening the same statement shares the rows only while the
// connection's change mark still holds (nobody wrote meanwhile), and reads them itself
// otherwise; a window opening the table during the read finishes it first. Only on the file:
// the server hands a query's rows over in one piece, which no slice could divide.
class ReadAhead : public QObject
{
    Q_OBJECT
public:
    ReadAhead(Connection &db, QObject *parent = nullptr);
    ~ReadAhead() override;

    void setQueries(const QStringList &queries) { m_queries = queries; }
    // Starts reading from the first statement, unless a read is under way.
    void start();
    bool running() const { return m_timer.isActive(); }

    // Longest a slice reads before it gives the event loop back.
    static constexpr qint64 sliceNs = 2'000'000;

private:
    void slice();
    void stop();

    Connection &m_db;
    QStringList m_queries;
    int m_next = 0;
    std::unique_ptr<Dataset> m_reading;
    QTimer m_timer;
};
