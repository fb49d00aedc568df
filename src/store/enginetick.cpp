// The engine's progress handler as a throttled tick.
#include "store/enginetick.h"

#include <sqlcipher/sqlite3.h>

#include <utility>

EngineTicker::EngineTicker(std::function<void()> tick, int everyMs)
    : m_tick(std::move(tick))
    , m_everyMs(everyMs)
{
    m_clock.start();
}

void EngineTicker::operator()()
{
    if (!m_tick || m_clock.elapsed() < m_everyMs)
        return;
    try {
        m_tick();
    } catch (...) {
    }
    m_clock.restart();
}

void EngineTicker::install(sqlite3 *db) { sqlite3_progress_handler(db, 4000, &EngineTicker::handler, this); }

void EngineTicker::uninstall(sqlite3 *db) { sqlite3_progress_handler(db, 0, nullptr, nullptr); }

int EngineTicker::handler(void *self)
{
    (*static_cast<EngineTicker *>(self))();
    return 0;
}
