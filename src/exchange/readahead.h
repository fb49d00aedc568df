// Items made on a second thread a bounded number at a time, so that making them overlaps
// with what the caller does with each: the import parses and checks rows while it stores.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace exchange {

template <class T> class ReadAhead
{
public:
    // `produce` fills its argument and returns true, or returns false at the end; it runs
    // on the second thread. What it throws is thrown by next() in the order of the items.
    explicit ReadAhead(std::function<bool(T &)> produce)
        : m_produce(std::move(produce))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~ReadAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    bool next(T &item)
    {
        if (m_pos >= m_current.size()) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_batches.empty() || m_finished; });
            if (m_batches.empty()) {
                if (m_error)
                    std::rethrow_exception(std::exchange(m_error, nullptr));
                return false;
            }
            m_current = std::move(m_batches.front());
            m_batches.pop_front();
            m_pos = 0;
            lock.unlock();
            m_changed.notify_all();
        }
        item = std::move(m_current[m_pos++]);
        return true;
    }

private:
    // Items handed over at once, and batches waiting at most: a few thousand in memory.
    static constexpr size_t batchItems = 256;
    static constexpr size_t maxBatches = 16;

    void run()
    {
        std::exception_ptr error;
        for (;;) {
            std::vector<T> batch;
            batch.reserve(batchItems);
            bool more = true;
            try {
                while (batch.size() < batchItems) {
                    T item;
                    if (!m_produce(item)) {
                        more = false;
                        break;
                    }
                    batch.push_back(std::move(item));
                }
            } catch (...) {
                error = std::current_exception();
                more = false;
            }
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_batches.size() < maxBatches || m_stop; });
            if (m_stop)
                return;
            if (!batch.empty())
                m_batches.push_back(std::move(batch));
            if (!more) {
                m_error = error;
                m_finished = true;
                lock.unlock();
                m_changed.notify_all();
                return;
            }
            lock.unlock();
            m_changed.notify_all();
        }
    }

    std::function<bool(T &)> m_produce;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<T>> m_batches;
    std::exception_ptr m_error;
    bool m_finished = false;
    bool m_stop = false;
    // The batch being handed out, on the caller's side only.
    std::vector<T> m_current;
    size_t m_pos = 0;
};

} // namespace exchange
