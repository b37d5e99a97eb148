#include "port/signalledwait.h"

#include <cerrno>
#include <chrono>
#include <csignal>

namespace {

int wakeSignal() {
    return SIGRTMIN + 4;
}

void ignoreWake(int) {}

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = ignoreWake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the blocked call must come back with EINTR
        sigaction(wakeSignal(), &action, nullptr);
    });
}

} // namespace

SignalledWait::SignalledWait() {
    installHandler();
}

int SignalledWait::run(const std::function<int()>& call) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_interruptPending) {
            m_interruptPending = false;
            return EINTR;
        }
        m_running = true;
        m_runner = pthread_self();
    }
    const int result = call() == 0 ? 0 : errno;
    const std::lock_guard lock(m_mutex);
    m_running = false;
    // Whatever interrupt came meanwhile was meant for this call.
    m_interruptPending = false;
    m_left.notify_all();
    return result;
}

void SignalledWait::interrupt() {
    std::unique_lock lock(m_mutex);
    m_interruptPending = true;
    // A signal that lands between run()'s bookkeeping and the call itself is spent on the
    // empty handler; the next one finds the call blocked.
    // Done once the call has left (which spends the interrupt); a run() begun after that is
    // not this interrupt's.
    while (m_running && m_interruptPending) {
        pthread_kill(m_runner, wakeSignal());
        m_left.wait_for(lock, std::chrono::milliseconds(2));
    }
}
