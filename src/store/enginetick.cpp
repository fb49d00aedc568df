// The engine's progress handler as a throttled tick.
#include "store/enginetick.h"

#include "store/fileengine.h"

#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <future>
#include <utility>

EngineTicker::EngineTicker(std::function<void()> tick, int everyMs)
    : m_tick(std::move(tick))
    , m_everyMs(everyMs)
    , m_thread(std::this_thread::get_id())
{
    m_clock.start();
}

void EngineTicker::operator()()
{
    if (!m_tick || m_clock.elapsed() < m_everyMs || std::this_thread::get_id() != m_thread)
        return;
    try {
        m_tick();
    } catch (...) {
    }
    // Restarted after the tick, so a slow tick is still followed by a full interval of work.
    m_clock.restart();
}

void EngineTicker::install(sqlite3 *db)
{
    // A connection has one progress handler, so this replaces an earlier one. The engine keeps the
    // bare pointer: uninstall before the ticker is destroyed.
    sqlite3_progress_handler(db, 4000, &EngineTicker::handler, this);
}

void EngineTicker::uninstall(sqlite3 *db) { sqlite3_progress_handler(db, 0, nullptr, nullptr); }

void EngineTicker::install(engine::Engine &db)
{
    if (auto *file = dynamic_cast<engine::FileEngine *>(&db))
        install(file->handle());
}

void EngineTicker::uninstall(engine::Engine &db)
{
    if (auto *file = dynamic_cast<engine::FileEngine *>(&db))
        uninstall(file->handle());
}

void EngineTicker::runAside(const std::function<void()> &work)
{
    // The async policy is needed: a deferred task would never become ready, and the loop below
    // would not end.
    auto done = std::async(std::launch::async, work);
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        (*this)();
    done.get();
}

int EngineTicker::handler(void *self)
{
    (*static_cast<EngineTicker *>(self))();
    // Any other value would make the engine interrupt the running statement.
    return 0;
}
