// ConnectionServer: the service's own listening sockets and accept loop, in front of
// cpp-httplib (0.11, whose own loop gives every connection one of a fixed few workers and
// restarts its read time-out with each byte, so a few clients trickling bytes hold them all).
// Here every accepted connection gets a thread of its own, so a slow client holds only its own,
// and each is bounded:
//   - connections at once: at most `connections` in all and `connectionsPerAddress` from one
//     client address (an IPv6 client counts by its /64); past either a new one is closed unread;
//   - a request must be read whole, head and body, within `requestTime` of its first byte,
//     whatever trickles in (else 408), and its answer written within `responseTime` after that;
//   - a TLS handshake must end within `requestTime` of the accept, and the first byte of each
//     request come within `idleTime`;
//   - a request's head is read and checked before the library parses it: over `head` limits
//     it is answered 431 unparsed; Range and If-Range lines are dropped (RequestHead);
//   - a connection serves at most `requestsPerConnection` requests, and closes after an answer a
//     handler marked with closeAfterThisResponse(); it closes by sending its end first and then
//     reading what the client still sends for a moment, so the client reads the whole answer.
// stop() ends the accept loop and every open connection at once.
#pragma once

#include "requesthead.h"

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

struct ssl_ctx_st;

class ConnectionServer {
public:
    struct Limits {
        std::chrono::milliseconds requestTime{10000};
        std::chrono::milliseconds responseTime{30000};
        std::chrono::milliseconds idleTime{5000};
        RequestHead::Limits head;
        std::size_t connections = 256;
        std::size_t connectionsPerAddress = 16;
        std::size_t requestsPerConnection = 100;
    };

    // Reads one request from the stream and writes its answer (httplib::Server's
    // process_request): false when the connection cannot go on.
    using Serve = std::function<bool(httplib::Stream& stream, bool lastRequest, bool& closed)>;

    explicit ConnectionServer(Limits limits);
    ~ConnectionServer();
    ConnectionServer(const ConnectionServer&) = delete;
    ConnectionServer& operator=(const ConnectionServer&) = delete;

    // Listens on address:port (port 0 picks a free one), through TLS when `tls` is given; the
    // port, or 0 with the reason in `problem`. Only before start().
    int listen(const std::string& address, int port, ssl_ctx_st* tls, Serve serve,
               std::string& problem);
    void start();
    void stop();

    // Called on a connection's thread while its request is served: close the connection once
    // this answer is written.
    static void closeAfterThisResponse();
    // Called there too: whether reading the request ran out of its time.
    static bool requestTimedOut();

    // Client addresses as counted for connectionsPerAddress.
    static std::string addressKey(const std::string& ip);

private:
    struct Listener {
        int fd = -1;
        ssl_ctx_st* tls = nullptr;
        Serve serve;
    };
    struct Connection {
        int fd = -1;
        std::string key;
        bool done = false;
        std::thread thread;
    };

    void acceptLoop();
    void accept(const Listener& listener);
    void serve(Connection& connection, const Listener& listener, const sockaddr_storage& remote);
    void finish(Connection& connection);
    void reap(bool all);

    const Limits m_limits;
    std::vector<Listener> m_listeners;
    int m_wake[2] = {-1, -1};
    std::thread m_acceptThread;
    std::mutex m_mutex; // guards what follows, and the closing of connection sockets
    std::list<Connection> m_connections;
    std::map<std::string, std::size_t> m_perAddress; // open connections by addressKey()
    std::size_t m_open = 0;                          // open connections in all
    bool m_stopping = false;
};
