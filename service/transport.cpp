/*
 * Wraps one non-blocking socket so that each read or write either moves some bytes or waits,
 * through poll(), until the socket is ready or a deadline passes. PlainTransport calls recv() and
 * send() directly. TlsTransport first finishes the handshake in accept(), then turns OpenSSL's
 * want-read and want-write results into the same poll waits through waitFor(). Every retry loop
 * measures the time left from one absolute deadline, so interruptions and repeated waits never
 * stretch it. Results are byte counts or the shared kEnded, kFailed and kTimedOut codes, and
 * sendAll() relies on those codes to know when to stop.
 */
#include "transport.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/socket.h>

namespace {

// The milliseconds left until the deadline, rounded up, so a wait never ends just before it.
int millisecondsUntil(Transport::Clock::time_point deadline) {
    const auto left = deadline - Transport::Clock::now();
    if (left <= Transport::Clock::duration::zero())
        return 0;
    // Rounding up turns 1.2 ms left into a 2 ms poll. The result is capped because poll() takes an
    // int.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

} // namespace

bool Transport::wait(short events, Clock::time_point deadline) const {
    for (;;) {
        pollfd p{m_fd, events, 0};
        const int timeout = millisecondsUntil(deadline);
        const int n = ::poll(&p, 1, timeout);
        if (n > 0)
            return true; // ready, or an error or hang-up the next call reports
        // Zero means the deadline passed. Any error other than an interruption is final.
        if (n == 0 || (errno != EINTR && errno != EAGAIN))
            return false;
        // If a poll is interrupted with no time left, the loop would otherwise spin without ever
        // waiting.
        if (timeout == 0)
            return false;
    }
}

bool Transport::waitReadable(Clock::time_point deadline) const {
    return wait(POLLIN, deadline);
}

bool Transport::waitWritable(Clock::time_point deadline) const {
    return wait(POLLOUT, deadline);
}

void Transport::closeWrite() {
    ::shutdown(m_fd, SHUT_WR);
}

bool Transport::sendAll(const char* data, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        const ssize_t n = send(data, size, deadline);
        // Every code other than a byte count is zero or negative, so this one test stops on an
        // end, a broken connection or a timeout alike.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

ssize_t PlainTransport::receive(char* data, std::size_t size, Clock::time_point deadline) {
    for (;;) {
        // A zero return means the peer closed its side, and it comes back as kEnded, which has the
        // same value.
        const ssize_t n = ::recv(m_fd, data, size, 0);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return kFailed;
        if (!wait(POLLIN, deadline))
            return kTimedOut;
    }
}

ssize_t PlainTransport::send(const char* data, std::size_t size, Clock::time_point deadline) {
    for (;;) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
        if (n > 0)
            return n;
        // If zero bytes are taken, it is reported as a failure so that sendAll() cannot loop
        // forever.
        if (n == 0)
            return kFailed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return kFailed;
        if (!wait(POLLOUT, deadline))
            return kTimedOut;
    }
}

std::unique_ptr<TlsTransport> TlsTransport::accept(int fd, ssl_ctx_st* context,
                                                   Clock::time_point deadline) {
    SSL* ssl = SSL_new(context);
    if (!ssl)
        return nullptr;
    // Once the transport owns the SSL, every early return below frees it through the destructor.
    std::unique_ptr<TlsTransport> transport(new TlsTransport(fd, ssl));
    if (SSL_set_fd(ssl, fd) != 1)
        return nullptr;
    // Partial writes let send() return after only part of the data. The moving buffer lets a retry
    // after a want-write pass a different pointer than the first call.
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    for (;;) {
        // SSL_get_error() reads this thread's error queue, so a stale entry from an earlier call
        // would be taken as this call's failure.
        ERR_clear_error();
        const int n = SSL_accept(ssl);
        if (n == 1)
            return transport;
        ssize_t result = 0;
        if (!transport->waitFor(n, deadline, result))
            return nullptr;
    }
}

TlsTransport::~TlsTransport() {
    SSL_free(m_ssl);
}

bool TlsTransport::waitFor(int sslResult, Clock::time_point deadline, ssize_t& result) {
    switch (SSL_get_error(m_ssl, sslResult)) {
    case SSL_ERROR_WANT_READ:
        if (wait(POLLIN, deadline))
            return true;
        result = kTimedOut;
        return false;
    case SSL_ERROR_WANT_WRITE:
        if (wait(POLLOUT, deadline))
            return true;
        result = kTimedOut;
        return false;
    case SSL_ERROR_ZERO_RETURN: // the peer's close alert: it sends no more
        result = kEnded;
        return false;
    default:
        result = kFailed;
        return false;
    }
}

ssize_t TlsTransport::receive(char* data, std::size_t size, Clock::time_point deadline) {
    // SSL_read() takes an int, so a larger buffer is filled only in part.
    const int wanted = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    for (;;) {
        ERR_clear_error();
        const int n = SSL_read(m_ssl, data, wanted);
        if (n > 0)
            return n;
        ssize_t result = 0;
        if (!waitFor(n, deadline, result))
            return result;
    }
}

ssize_t TlsTransport::send(const char* data, std::size_t size, Clock::time_point deadline) {
    const int wanted = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    for (;;) {
        ERR_clear_error();
        const int n = SSL_write(m_ssl, data, wanted);
        if (n > 0)
            return n;
        ssize_t result = 0;
        if (!waitFor(n, deadline, result))
            return result == kEnded ? kFailed : result;
    }
}

bool TlsTransport::waitReadable(Clock::time_point deadline) const {
    // Bytes OpenSSL has already decrypted sit in its buffer, not in the socket, so poll() alone
    // could wait for data that is already here.
    return SSL_pending(m_ssl) > 0 || Transport::waitReadable(deadline);
}

void TlsTransport::closeWrite() {
    ERR_clear_error();
    SSL_shutdown(m_ssl); // sends the close alert if it can at once; the socket is non-blocking
    Transport::closeWrite();
}
