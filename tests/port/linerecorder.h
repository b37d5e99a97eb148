#pragma once

// LineRecorder: collects what a LineWatcher reports (on its thread) for a test to wait on.

#include "port/controllines.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class LineRecorder {
public:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        LineReading reading;
        Clock::time_point at;
    };

    std::function<void(const LineReading&)> callback() {
        return [this](const LineReading& reading) {
            const std::lock_guard lock(m_mutex);
            m_entries.push_back({reading, Clock::now()});
            m_added.notify_all();
        };
    }
    // Waits up to `ms` for the `count`th report; false when it did not come.
    bool waitForCount(std::size_t count, int ms = 1000) {
        std::unique_lock lock(m_mutex);
        return m_added.wait_for(lock, std::chrono::milliseconds(ms),
                                [&] { return m_entries.size() >= count; });
    }
    std::vector<Entry> entries() const {
        const std::lock_guard lock(m_mutex);
        return m_entries;
    }
    std::size_t count() const {
        const std::lock_guard lock(m_mutex);
        return m_entries.size();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_added;
    std::vector<Entry> m_entries;
};
