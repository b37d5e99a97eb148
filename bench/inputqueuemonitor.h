#pragma once

// InputQueueMonitor: whether a port's input queue is full, looked at about every millisecond
// from a thread of its own (FIONREAD on a descriptor of the port's terminal). While recording it
// keeps the longest continuous span in which the queue held at least kFull bytes: on a real
// UART without flow control, bytes arriving in such a span are lost.

#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

class InputQueueMonitor {
public:
    using Clock = std::chrono::steady_clock;
    // A terminal's line discipline takes 4096 bytes; 4095 waiting means it takes no more.
    static constexpr int kFull = 4095;

    explicit InputQueueMonitor(int terminal) : m_terminal(terminal), m_thread([this] { run(); }) {}
    ~InputQueueMonitor() {
        {
            std::lock_guard lock(m_mutex);
            m_running = false;
        }
        m_thread.join();
    }

    void startRecording() {
        std::lock_guard lock(m_mutex);
        m_recording = true;
        m_recordingSince = Clock::now();
        m_worst = Clock::duration::zero();
    }
    // The longest full span since startRecording(), in milliseconds; one still open counts up to
    // now, one open before counts from then.
    double stopRecording() {
        std::lock_guard lock(m_mutex);
        if (m_fullSince)
            m_worst = std::max(m_worst, Clock::now() - std::max(*m_fullSince, m_recordingSince));
        m_recording = false;
        return std::chrono::duration<double, std::milli>(m_worst).count();
    }

private:
    void run() {
        for (;;) {
            int waiting = 0;
            if (::ioctl(m_terminal, FIONREAD, &waiting) != 0)
                waiting = 0;
            const Clock::time_point now = Clock::now();
            {
                std::lock_guard lock(m_mutex);
                if (!m_running)
                    return;
                if (waiting >= kFull && !m_fullSince) {
                    m_fullSince = now;
                } else if (waiting < kFull && m_fullSince) {
                    if (m_recording)
                        m_worst = std::max(m_worst, now - std::max(*m_fullSince, m_recordingSince));
                    m_fullSince.reset();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const int m_terminal;
    std::mutex m_mutex;
    bool m_running = true;
    bool m_recording = false;
    Clock::time_point m_recordingSince;
    std::optional<Clock::time_point> m_fullSince;
    Clock::duration m_worst{};
    std::thread m_thread; // last: starts once everything above is ready
};
