/*
 * Buffers one connection's bytes so that each request head can be checked before the HTTP library
 * reads any of it, and then serves the library those buffered bytes before any new ones.
 * readHead() fills m_buffer until RequestHead::scan finds the head's end past m_taken, and it
 * replaces that head in place with its Range-free form. read() then hands out bytes from m_taken
 * on, and finishRequest() drops what was taken. setDeadlines() must come first, because every
 * receive and send uses its deadlines, and m_timedOut records whether one of them ran out.
 */
#include "requeststream.h"

#include <algorithm>
#include <cstring>

namespace {

// Read from the connection at a time while a head is gathered.
constexpr std::size_t kChunkBytes = 4096;

} // namespace

ssize_t RequestStream::fill(Clock::time_point deadline) {
    char chunk[kChunkBytes];
    const ssize_t n = m_transport.receive(chunk, sizeof chunk, deadline);
    if (n > 0)
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    else if (n == Transport::kTimedOut)
        m_timedOut = true;
    return n;
}

bool RequestStream::awaitRequest(Clock::time_point deadline) {
    // Bytes already buffered past m_taken count as the start of the next request, so a pipelined
    // request is seen without waiting on the connection.
    return m_taken < m_buffer.size() || fill(deadline) > 0;
}

RequestStream::Head RequestStream::readHead(const RequestHead::Limits& limits) {
    for (;;) {
        const std::string_view pending = std::string_view(m_buffer).substr(m_taken);
        // Each pass scans again from the start of the head, because a line break can arrive split
        // across two reads.
        const RequestHead::Scan scan = RequestHead::scan(pending, limits);
        if (scan.state == RequestHead::State::TooLarge)
            return Head::TooLarge;
        if (scan.state == RequestHead::State::Complete) {
            std::string head = RequestHead::withoutRanges(pending.substr(0, scan.size));
            // The new head may be shorter than scan.size; any body bytes already read keep their
            // place right after it, and m_taken still points at its start for the library.
            m_buffer.replace(m_taken, scan.size, head);
            return Head::Complete;
        }
        // More bytes are read against the request's read deadline, not the deadline given to
        // awaitRequest().
        const ssize_t n = fill(m_readDeadline);
        if (n == Transport::kTimedOut)
            return Head::TimedOut;
        // Zero or any error other than a timeout is treated as the connection ending.
        if (n <= 0)
            return Head::Ended;
    }
}

void RequestStream::refuse(int status, const char* reason, const char* body) {
    const std::string text = std::string("ERROR ") + body;
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                               "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                               std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
    m_transport.sendAll(answer.data(), answer.size(), m_writeDeadline);
}

void RequestStream::finishRequest() {
    // The library must have taken its bytes before this runs; whatever follows m_taken moves to
    // the front as the start of the next request.
    m_buffer.erase(0, m_taken);
    m_taken = 0;
}

bool RequestStream::is_readable() const {
    return m_taken < m_buffer.size() || m_transport.waitReadable(m_readDeadline);
}

bool RequestStream::is_writable() const {
    return m_transport.waitWritable(m_writeDeadline);
}

ssize_t RequestStream::read(char* ptr, size_t size) {
    // Buffered bytes are handed out first, and a read reaches the transport only once they are all
    // taken.
    if (m_taken < m_buffer.size()) {
        const std::size_t n = std::min(size, m_buffer.size() - m_taken);
        std::memcpy(ptr, m_buffer.data() + m_taken, n);
        m_taken += n;
        return static_cast<ssize_t>(n);
    }
    const ssize_t n = m_transport.receive(ptr, size, m_readDeadline);
    if (n == Transport::kTimedOut)
        m_timedOut = true;
    // The library sees -1 for every transport error, a timeout included; the timeout itself is
    // kept in m_timedOut.
    return n < 0 ? -1 : n;
}

ssize_t RequestStream::write(const char* ptr, size_t size) {
    // Success reports the whole size and failure reports -1, never a partial count.
    return m_transport.sendAll(ptr, size, m_writeDeadline) ? static_cast<ssize_t>(size) : -1;
}

void RequestStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = m_peer.remoteIp;
    port = m_peer.remotePort;
}

void RequestStream::get_local_ip_and_port(std::string& ip, int& port) const {
    ip = m_peer.localIp;
    port = m_peer.localPort;
}
