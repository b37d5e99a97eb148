/*
 * Accepts TCP connections on the sockets added by listen(), serves each on a thread of its own,
 * and joins those threads once they end. start() opens a wake pipe and runs acceptLoop(), which
 * polls that pipe and the listeners and calls accept(). accept() checks the limits under m_mutex
 * and starts a thread that runs serve() and then finish(). finish() closes the socket, marks the
 * connection done and lowers the counts, and reap() joins done threads outside the lock. Handlers
 * reach the request in hand through the thread-local t_serving, and stop() wakes the loop, shuts
 * open sockets down and joins every thread.
 */
#include "connectionserver.h"

#include "requeststream.h"
#include "transport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

using Clock = Transport::Clock;

// How long and how much a closing connection still reads, so its client gets the answer rather
// than a reset for bytes it sent that were never read.
constexpr auto kLingerTime = std::chrono::milliseconds(1000);
// The drain ends at whichever comes first: this many bytes or kLingerTime.
constexpr std::size_t kLingerBytes = 256 * 1024;
// How long a refusal (408, 431) may take to write.
constexpr auto kRefusalTime = std::chrono::milliseconds(1000);
constexpr int kBacklog = 128;

// The request a connection's thread serves at the moment, for the handlers.
struct Serving {
    // Set only while the listener's serve function runs, so outside a handler both static
    // accessors do nothing or return false.
    const RequestStream* stream = nullptr;
    bool closeAfter = false;
};
thread_local Serving* t_serving = nullptr;

// For a family other than IPv4 or IPv6 this returns empty text with port 0, since the buffer
// starts zeroed.
std::string numericAddress(const sockaddr_storage& address, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    port = 0;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    return text;
}

// If getsockname fails, the local address and port keep their defaults.
RequestStream::Peer peerOf(int fd, const sockaddr_storage& remote) {
    RequestStream::Peer peer;
    peer.remoteIp = numericAddress(remote, peer.remotePort);
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        peer.localIp = numericAddress(local, peer.localPort);
    return peer;
}

// Reads and drops what the client still sends, for a moment, after the end was sent.
void drainBeforeClosing(Transport& transport) {
    // One deadline for the whole drain, so many small reads still end within kLingerTime. The
    // drain also ends on end of stream or an error.
    const auto deadline = Clock::now() + kLingerTime;
    char chunk[4096];
    std::size_t total = 0;
    while (total < kLingerBytes) {
        const ssize_t n = transport.receive(chunk, sizeof chunk, deadline);
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
    }
}

} // namespace

ConnectionServer::ConnectionServer(Limits limits) : m_limits(limits) {}

ConnectionServer::~ConnectionServer() {
    stop();
    for (const Listener& listener : m_listeners)
        ::close(listener.fd);
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::string ConnectionServer::addressKey(const std::string& ip) {
    in6_addr v6{};
    if (ip.find(':') == std::string::npos || inet_pton(AF_INET6, ip.c_str(), &v6) != 1)
        return ip;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
        return text;
    }
    std::memset(&v6.s6_addr[8], 0, 8);
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &v6, text, sizeof text);
    return std::string(text) + "/64";
}

int ConnectionServer::listen(const std::string& address, int port, ssl_ctx_st* tls, Serve serve,
                             std::string& problem) {
    const std::string where = "cannot listen on " + address + " port " + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int error = getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
        error != 0) {
        problem = where + ": " + gai_strerror(error);
        return 0;
    }
    int fd = -1;
    int lastError = 0;
    // Tries each resolved address until one both binds and listens; lastError keeps the errno of
    // the latest failure for the message.
    for (addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                      ai->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (ai->ai_family == AF_INET6) { // "::" takes IPv4 clients too, whatever the system default
            const int no = 0;
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
        }
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, kBacklog) != 0) {
            lastError = errno;
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        problem = where + ": " + std::strerror(lastError);
        return 0;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    int boundPort = 0;
    // With port 0 the kernel picks the port, so it is read back from the bound socket; if it
    // cannot be read, the socket is given up.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
        numericAddress(bound, boundPort);
    if (boundPort == 0) {
        ::close(fd);
        problem = where;
        return 0;
    }
    // acceptLoop() builds its poll set from m_listeners once, so a listener added after start() is
    // never polled.
    m_listeners.push_back({fd, tls, std::move(serve)});
    return boundPort;
}

void ConnectionServer::start() {
    // A second start() does nothing; if the pipe cannot be made, no accept thread runs.
    if (m_acceptThread.joinable() || m_wake[0] >= 0)
        return;
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_wake[0] = m_wake[1] = -1;
        return;
    }
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

void ConnectionServer::stop() {
    // One byte makes the wake pipe readable, which ends acceptLoop(); the pipe is non-blocking, so
    // this write cannot hang.
    if (m_wake[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
    }
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    {
        const std::lock_guard lock(m_mutex);
        // Connections already done closed their fd in finish(), and that fd may have been reused,
        // so only open ones are shut down. Shutting them down wakes threads blocked in a read.
        m_stopping = true;
        // Sockets are closed only under the lock, so none of these is closed or reused yet.
        for (Connection& connection : m_connections) {
            if (!connection.done)
                ::shutdown(connection.fd, SHUT_RDWR);
        }
    }
    // Joins every thread, including those still serving, so stop() returns only after each has
    // ended.
    reap(true);
}

void ConnectionServer::closeAfterThisResponse() {
    if (t_serving)
        t_serving->closeAfter = true;
}

bool ConnectionServer::requestTimedOut() {
    return t_serving && t_serving->stream->timedOut();
}

void ConnectionServer::acceptLoop() {
    std::vector<pollfd> polled;
    polled.push_back({m_wake[0], POLLIN, 0});
    for (const Listener& listener : m_listeners)
        polled.push_back({listener.fd, POLLIN, 0});
    for (;;) {
        for (pollfd& p : polled)
            p.revents = 0;
        // Wakes now and then to join the threads of connections that ended.
        const int n = ::poll(polled.data(), polled.size(), 1000);
        reap(false);
        // EINTR just loops again; any other poll error ends the accept loop.
        if (n < 0 && errno != EINTR)
            break;
        if (polled[0].revents)
            break;
        for (std::size_t i = 1; i < polled.size(); ++i) {
            if (polled[i].revents)
                accept(m_listeners[i - 1]);
        }
    }
}

void ConnectionServer::accept(const Listener& listener) {
    // The listening socket is non-blocking, so this accepts everything pending until accept4 fails
    // with EAGAIN.
    for (;;) {
        sockaddr_storage remote{};
        socklen_t length = sizeof remote;
        const int fd = ::accept4(listener.fd, reinterpret_cast<sockaddr*>(&remote), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE) // out of descriptors: try again shortly
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return;
        }
        int port = 0;
        const std::string key = addressKey(numericAddress(remote, port));
        const std::lock_guard lock(m_mutex);
        // operator[] inserts a zero count; a refused first connection from a key erases it again,
        // so refusals leave no entries behind.
        std::size_t& fromAddress = m_perAddress[key];
        if (m_stopping || m_open >= m_limits.connections ||
            fromAddress >= m_limits.connectionsPerAddress) {
            if (fromAddress == 0)
                m_perAddress.erase(key);
            ::close(fd);
            continue;
        }
        ++fromAddress;
        ++m_open;
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // A std::list keeps this element's address fixed while others are added or spliced out by
        // reap(), so the thread's reference stays valid.
        Connection& connection = m_connections.emplace_back();
        connection.fd = fd;
        connection.key = key;
        try {
            // The thread starts while m_mutex is held, and finish() needs that lock, so done
            // cannot be set before connection.thread is stored for reap() to join.
            connection.thread = std::thread([this, &connection, &listener, remote] {
                serve(connection, listener, remote);
                finish(connection);
            });
        } catch (const std::system_error&) { // no thread to be had: as if over the limits
            ::close(fd);
            --m_open;
            if (--fromAddress == 0)
                m_perAddress.erase(key);
            m_connections.pop_back();
        }
    }
}

void ConnectionServer::serve(Connection& connection, const Listener& listener,
                             const sockaddr_storage& remote) {
    const RequestStream::Peer peer = peerOf(connection.fd, remote);
    std::unique_ptr<Transport> transport;
    // The TLS handshake must end within requestTime of now; if it fails, there is no transport and
    // the thread only runs finish().
    if (listener.tls)
        transport =
            TlsTransport::accept(connection.fd, listener.tls, Clock::now() + m_limits.requestTime);
    else
        transport = std::make_unique<PlainTransport>(connection.fd);
    if (!transport)
        return;
    RequestStream stream(*transport, peer);
    bool answered = false; // and closing: the client may have sent more that is still unread
    // Counting starts at 1, so with requestsPerConnection 100 the hundredth request is served as
    // the last.
    for (std::size_t count = 1; !answered; ++count) {
        // Deadlines for the request are measured from `first`, taken only once its first byte has
        // arrived within idleTime.
        if (!stream.awaitRequest(Clock::now() + m_limits.idleTime))
            break;
        const auto first = Clock::now();
        stream.setDeadlines(first + m_limits.requestTime,
                            first + m_limits.requestTime + m_limits.responseTime);
        const RequestStream::Head head = stream.readHead(m_limits.head);
        if (head == RequestStream::Head::TooLarge || head == RequestStream::Head::TimedOut) {
            // The read deadline is set to `first`, already past, and the refusal gets its own
            // kRefusalTime to be written.
            stream.setDeadlines(first, Clock::now() + kRefusalTime);
            if (head == RequestStream::Head::TooLarge)
                stream.refuse(431, "Request Header Fields Too Large",
                              "request header fields too large");
            else
                stream.refuse(408, "Request Timeout", "request timed out");
            answered = true;
            break;
        }
        // Any other result of readHead ends the connection unanswered, so no drain follows.
        if (head != RequestStream::Head::Complete)
            break;
        const bool last = count >= m_limits.requestsPerConnection;
        Serving serving{&stream};
        bool closed = false;
        t_serving = &serving;
        const bool ok = listener.serve(stream, last, closed);
        t_serving = nullptr;
        // The connection ends after this answer if the handler failed, reported it closed, asked
        // via closeAfterThisResponse(), or this was the last allowed request.
        answered = !ok || closed || serving.closeAfter || last;
        stream.finishRequest();
    }
    // Sending the end first lets the client see the whole answer before the drain below.
    transport->closeWrite();
    if (answered) {
        PlainTransport raw(connection.fd); // what follows is dropped unread, TLS or not
        drainBeforeClosing(raw);
    }
}

// Closing under m_mutex keeps this from racing stop(), which shuts down only sockets not yet
// marked done.
void ConnectionServer::finish(Connection& connection) {
    const std::lock_guard lock(m_mutex);
    ::close(connection.fd);
    connection.done = true;
    --m_open;
    if (--m_perAddress[connection.key] == 0)
        m_perAddress.erase(connection.key);
}

// Ended entries are moved out under the lock and joined outside it, since running threads need the
// lock in finish() before they can end.
void ConnectionServer::reap(bool all) {
    std::list<Connection> ended;
    {
        const std::lock_guard lock(m_mutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            // `next` is taken first because splice moves `it` into `ended`, where advancing it
            // would walk the wrong list.
            const auto next = std::next(it);
            if (all || it->done)
                ended.splice(ended.end(), m_connections, it);
            it = next;
        }
    }
    for (Connection& connection : ended)
        connection.thread.join();
}
