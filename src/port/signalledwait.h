#pragma once

// SignalledWait: runs a blocking system call (a driver's wait for a line change) so that
// another thread can break it off. The breaking thread sends the waiting thread a signal whose
// handler does nothing and is installed without SA_RESTART, so the call fails with EINTR;
// it sends it again until the call has returned, so a signal landing just before the call
// began is not lost. An interrupt() with no call running breaks off the next run() at once.
// The signal is SIGRTMIN + 4, taken for this alone in the whole process.

#include <condition_variable>
#include <functional>
#include <mutex>

#include <pthread.h>

class SignalledWait {
public:
    SignalledWait();

    // Runs `call` (0 on success, -1 with errno set on failure) on this thread unless an
    // interrupt is pending. Returns 0, the call's errno, or EINTR when broken off.
    int run(const std::function<int()>& call);
    // Breaks off a run() in progress, or the next one; returns once no run() is blocked.
    void interrupt();

private:
    std::mutex m_mutex;
    std::condition_variable m_left;
    bool m_running = false;
    bool m_interruptPending = false;
    pthread_t m_runner{};
};
