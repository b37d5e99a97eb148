#pragma once

// ResponseProbe: how long the window's thread keeps a user waiting. A thread of its own asks
// the window's thread to answer (a queued call) about every millisecond, one question at a
// time, and keeps the longest wait for an answer while recording (noted by the answer itself,
// so none is missed); a question still waiting when recording stops counts with what it has
// waited so far. Nested event loops (a modal dialog, a progress window) answer as the main loop
// does, as they would a user's input.

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class ResponseProbe {
public:
    using Clock = std::chrono::steady_clock;

    // Must be made on the window's thread.
    ResponseProbe() : m_thread([this] { run(); }) {}
    ~ResponseProbe() {
        {
            std::lock_guard lock(m_mutex);
            m_running = false;
        }
        m_answer.notify_all();
        m_thread.join();
    }

    void startRecording() {
        std::lock_guard lock(m_mutex);
        m_recording = true;
        m_recordingSince = Clock::now();
        m_worst = Clock::duration::zero();
    }
    // The longest wait since startRecording(), in milliseconds.
    double stopRecording() {
        std::lock_guard lock(m_mutex);
        if (m_answered != m_asked)
            note(Clock::now());
        m_recording = false;
        return std::chrono::duration<double, std::milli>(m_worst).count();
    }

private:
    // The wait of the question asked last, up to `now`, counted from when recording started at
    // the earliest. Called with the mutex held.
    void note(Clock::time_point now) {
        if (m_recording)
            m_worst = std::max(m_worst, now - std::max(m_askedAt, m_recordingSince));
    }

    void run() {
        std::unique_lock lock(m_mutex);
        while (m_running) {
            const std::uint64_t id = ++m_asked;
            m_askedAt = Clock::now();
            QMetaObject::invokeMethod(
                &m_receiver,
                [this, id] {
                    {
                        std::lock_guard answered(m_mutex);
                        m_answered = id;
                        note(Clock::now());
                    }
                    m_answer.notify_all();
                },
                Qt::QueuedConnection);
            m_answer.wait(lock, [&] { return !m_running || m_answered == id; });
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lock.lock();
        }
    }

    QObject m_receiver; // lives on the window's thread: its queued calls run there
    std::mutex m_mutex;
    std::condition_variable m_answer;
    bool m_running = true;
    bool m_recording = false;
    std::uint64_t m_asked = 0, m_answered = 0;
    Clock::time_point m_askedAt, m_recordingSince;
    Clock::duration m_worst{};
    std::thread m_thread; // last: starts once everything above is ready
};
