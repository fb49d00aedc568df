// A tick called at most every 100 ms, also from inside long engine steps.
#pragma once

#include <QElapsedTimer>
#include <functional>
#include <thread>

struct sqlite3;
namespace engine {
class Engine;
}

// Serves as the engine's progress handler on the handles it is installed on, so that a
// progress window can be repainted while one statement runs for long (a count over the whole
// register, a large delete, an integrity check). The tick runs on the thread of the step and
// must not use that handle (the engine forbids it): it repaints, nothing more. An exception
// from the tick is dropped, since it cannot pass through the engine. Only the thread that made
// the ticker ticks: engine steps run aside on another thread call nothing.
class EngineTicker
{
public:
    explicit EngineTicker(std::function<void()> tick, int everyMs = 100);
    // Calls the tick when its interval has passed (also between steps).
    void operator()();
    // Every few thousand engine instructions of db's statements call operator().
    void install(sqlite3 *db);
    static void uninstall(sqlite3 *db);
    // The same on a connection's engine; the server has no such handler and ticks between
    // statements only.
    void install(engine::Engine &db);
    static void uninstall(engine::Engine &db);
    // Runs work on a thread of its own while this thread keeps ticking, for engine work that
    // reports nothing while it runs (writing and flushing a file, freeing a whole table). The
    // work's exception is rethrown here.
    void runAside(const std::function<void()> &work);

private:
    static int handler(void *self);

    std::function<void()> m_tick;
    int m_everyMs;
    QElapsedTimer m_clock;
    std::thread::id m_thread;
};
