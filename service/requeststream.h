// RequestStream: the stream cpp-httplib reads one connection's requests from and writes its
// answers to, with a deadline for the whole of each: a request must be read whole (head and
// body) by its read deadline, however slowly its bytes trickle in, and its answer written by its
// write deadline. Each head is read and checked (RequestHead) before the library reads any of
// it; bytes read past a head stay here for the library's next reads.
#pragma once

#include "requesthead.h"
#include "transport.h"

#include <httplib.h>

#include <string>

class RequestStream : public httplib::Stream {
public:
    using Clock = Transport::Clock;

    struct Peer {
        std::string remoteIp;
        int remotePort = 0;
        std::string localIp;
        int localPort = 0;
    };

    enum class Head {
        Complete, // ready for the library, without Range lines
        TooLarge, // over the limits: answer 431
        TimedOut, // not whole by the read deadline: answer 408
        Ended,    // the connection ended or broke first
    };

    RequestStream(Transport& transport, Peer peer)
        : m_transport(transport), m_peer(std::move(peer)) {}

    // Waits until the deadline for the first byte of the next request; false when none came.
    bool awaitRequest(Clock::time_point deadline);
    // Sets the deadlines of the request at hand: reading it whole, then writing its answer.
    void setDeadlines(Clock::time_point read, Clock::time_point write) {
        m_readDeadline = read;
        m_writeDeadline = write;
        m_timedOut = false;
    }
    // Reads until the buffered bytes hold the whole head, or why not.
    Head readHead(const RequestHead::Limits& limits);
    // Answers with `status` and a short "ERROR reason" body and says the connection closes.
    void refuse(int status, const char* reason, const char* body);
    // Drops the bytes the library has read; the rest start the next request.
    void finishRequest();
    // Whether a read of the request at hand ran into its deadline.
    bool timedOut() const { return m_timedOut; }
    // Bytes read from the connection that the library has not taken yet.
    std::size_t pending() const { return m_buffer.size() - m_taken; }

    // httplib::Stream
    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_transport.fd(); }

private:
    // Appends what the transport gives before the deadline; its result.
    ssize_t fill(Clock::time_point deadline);

    Transport& m_transport;
    Peer m_peer;
    std::string m_buffer; // read, not yet taken by the library from m_taken on
    std::size_t m_taken = 0;
    Clock::time_point m_readDeadline{};
    Clock::time_point m_writeDeadline{};
    bool m_timedOut = false;
};
