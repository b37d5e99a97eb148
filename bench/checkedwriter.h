#pragma once

// CheckedWriter: the far end of a line that sends without pause. A thread of its own writes a
// stream of bytes in which any lost, doubled or swapped byte shows (CheckStream) to a
// pseudo-terminal's master in blocking writes of 4 KiB: one every 4 ms (about 1 MB/s, a fast
// UART) until it is stopped, and from the start of recording on as fast as the terminal takes
// them for kFullSpeedBytes, so that a command meets a flood and one that outlasts it still has
// data arriving, without piling up more than the pane can show soon after. While recording it
// keeps the longest single write: how long the far end was held up.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unistd.h>

// The bytes the writer sends, again from the start for checking what arrived.
class CheckStream {
public:
    unsigned char next() {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned char>(m_state >> 56);
    }

private:
    std::uint64_t m_state = 0x5eed;
};

class CheckedWriter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr long long kFullSpeedBytes = 128ll << 20;
    static constexpr int kWrite = 4096;

    // `flood`: whether recording starts the flood; without it the writer keeps its pace, as a
    // fast UART would.
    explicit CheckedWriter(int master, bool flood = true)
        : m_master(master), m_flood(flood), m_thread([this] { run(); }) {}
    ~CheckedWriter() {
        stop();
        m_thread.join();
    }

    void startRecording() {
        std::lock_guard lock(m_mutex);
        m_recording = true;
        m_worst = Clock::duration::zero();
        m_fullSpeedUntil = m_sent + (m_flood ? kFullSpeedBytes : 0);
    }
    // The longest write that ended while recording, in milliseconds.
    double stopRecording() {
        std::lock_guard lock(m_mutex);
        m_recording = false;
        return std::chrono::duration<double, std::milli>(m_worst).count();
    }
    // Asks the thread to end after its current write; done() tells when it has.
    void stop() { m_stop = true; }
    bool done() const { return m_done; }
    // The bytes written so far.
    long long sent() const { return m_sent; }

private:
    void run() {
        CheckStream stream;
        unsigned char chunk[kWrite];
        Clock::time_point nextPaced = Clock::now();
        while (!m_stop) {
            for (unsigned char& c : chunk)
                c = stream.next();
            const Clock::time_point start = Clock::now();
            int at = 0;
            while (at < kWrite) {
                const ssize_t n = ::write(m_master, chunk + at, size_t(kWrite - at));
                if (n <= 0)
                    break;
                at += int(n);
            }
            const Clock::time_point end = Clock::now();
            {
                std::lock_guard lock(m_mutex);
                if (m_recording)
                    m_worst = std::max(m_worst, end - start);
            }
            m_sent += at;
            if (at < kWrite)
                break; // the terminal is gone
            if (m_sent >= m_fullSpeedUntil) {
                nextPaced = std::max(nextPaced + std::chrono::milliseconds(4), end);
                std::this_thread::sleep_until(nextPaced);
            }
        }
        m_done = true;
    }

    const int m_master;
    const bool m_flood;
    std::mutex m_mutex;
    bool m_recording = false;
    Clock::duration m_worst{};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<long long> m_sent{0};
    std::atomic<long long> m_fullSpeedUntil{0};
    std::thread m_thread; // last: starts once everything above is ready
};
