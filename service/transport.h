// Transport: one accepted connection's bytes, plain or through TLS, read and written with a
// deadline for each call whatever trickles in, on a non-blocking socket. The socket stays the
// caller's: a Transport never closes it (TlsTransport frees only its TLS state).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <sys/types.h>

struct ssl_ctx_st;
struct ssl_st;

class Transport {
public:
    using Clock = std::chrono::steady_clock;
    // What receive() and send() return besides a count of bytes.
    static constexpr ssize_t kEnded = 0;     // receive(): the peer sends no more
    static constexpr ssize_t kFailed = -1;   // the connection broke
    static constexpr ssize_t kTimedOut = -2; // the deadline passed first

    explicit Transport(int fd) : m_fd(fd) {}
    virtual ~Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    int fd() const { return m_fd; }

    // Up to `size` bytes, as soon as some are there.
    virtual ssize_t receive(char* data, std::size_t size, Clock::time_point deadline) = 0;
    // Some of the bytes, as soon as the connection takes any.
    virtual ssize_t send(const char* data, std::size_t size, Clock::time_point deadline) = 0;
    // Whether bytes can be read at once (some may already be decrypted) or come before the
    // deadline.
    virtual bool waitReadable(Clock::time_point deadline) const;
    virtual bool waitWritable(Clock::time_point deadline) const;
    // Sends no more (a TLS close alert first), so the peer sees the end of the answer.
    virtual void closeWrite();

    // All of the bytes; false when the connection broke or the deadline passed first.
    bool sendAll(const char* data, std::size_t size, Clock::time_point deadline);

protected:
    // Waits until the socket has `events` (POLLIN, POLLOUT) or the deadline passes.
    bool wait(short events, Clock::time_point deadline) const;

    int m_fd;
};

class PlainTransport : public Transport {
public:
    using Transport::Transport;
    ssize_t receive(char* data, std::size_t size, Clock::time_point deadline) override;
    ssize_t send(const char* data, std::size_t size, Clock::time_point deadline) override;
};

class TlsTransport : public Transport {
public:
    // Completes the handshake before the deadline, or gives nothing.
    static std::unique_ptr<TlsTransport> accept(int fd, ssl_ctx_st* context,
                                                Clock::time_point deadline);
    ~TlsTransport() override;

    ssize_t receive(char* data, std::size_t size, Clock::time_point deadline) override;
    ssize_t send(const char* data, std::size_t size, Clock::time_point deadline) override;
    bool waitReadable(Clock::time_point deadline) const override;
    void closeWrite() override;

private:
    TlsTransport(int fd, ssl_st* ssl) : Transport(fd), m_ssl(ssl) {}
    // Waits as the last TLS call asked (to read or to write); false when it failed for good or
    // the deadline passed, with `result` set to say which.
    bool waitFor(int sslResult, Clock::time_point deadline, ssize_t& result);

    ssl_st* m_ssl;
};
