// The service against hostile clients, on 127.0.0.1 with real sockets: slow clients, many
// connections, oversize heads, many ranges, refused bodies, half-closed connections and a forged
// Host header. Every wait is bounded; a client is told apart by its loopback address (all of
// 127.0.0.0/8 reaches the service), since the service counts connections per address.
#include "feedbackstore.h"
#include "ratelimiter.h"
#include "serviceserver.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kCheck = "cmd=check&appname=TARNICK+-+Brevane&version=2.0&os=Debian&local=en-US"
                           "&guid=&howmany=1";
const std::string kPage = "<!DOCTYPE html><title>Brevane</title>" + std::string(1000, '.');

std::string checkRequest(const std::string& host = "127.0.0.1") {
    return "POST /php/check2.php HTTP/1.1\r\nHost: " + host +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(kCheck.size()) + "\r\n\r\n" + kCheck;
}

// One connection from a chosen loopback address, written and read as the test says.
class RawClient {
public:
    RawClient(int port, const char* from = "127.0.0.1")
        : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, from, &source.sin_addr);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
        m_connected = bind(m_fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0 &&
                      connect(m_fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
    }
    ~RawClient() { close(m_fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }

    // False once the service has closed the connection.
    bool send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    void endSending() { shutdown(m_fd, SHUT_WR); }

    // What the service sends until it closes the connection; `closed` tells whether it did
    // before `within` passed.
    std::string readUntilClosed(std::chrono::milliseconds within, bool* closed = nullptr) {
        const auto deadline = Clock::now() + within;
        std::string received = std::exchange(m_pending, {});
        bool ended = false;
        while (!ended && Clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0)
                continue;
            char chunk[65536];
            const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                ended = true; // its end, or a reset
            else
                received.append(chunk, static_cast<std::size_t>(n));
        }
        if (closed)
            *closed = ended;
        return received;
    }

    // One answer: its head and a body of the length it names, or what came within the time.
    // What comes after it is kept for the next call.
    std::string readAnswer(std::chrono::milliseconds within) {
        const auto deadline = Clock::now() + within;
        std::string& received = m_pending;
        for (;;) {
            const auto end = received.find("\r\n\r\n");
            if (end != std::string::npos) {
                const auto at = received.find("Content-Length: ");
                const std::size_t length =
                    at != std::string::npos && at < end ? std::stoul(received.substr(at + 16)) : 0;
                if (received.size() >= end + 4 + length) {
                    std::string answer = received.substr(0, end + 4 + length);
                    received.erase(0, answer.size());
                    return answer;
                }
            }
            if (Clock::now() >= deadline)
                break;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            char chunk[65536];
            const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            received.append(chunk, static_cast<std::size_t>(n));
        }
        return std::exchange(received, {});
    }

private:
    int m_fd;
    bool m_connected = false;
    std::string m_pending; // read past the last answer readAnswer() gave
};

// How many answers a stream of them holds: status lines at the start or after a body.
std::size_t answerCount(const std::string& received) {
    std::size_t count = 0;
    for (std::size_t at = received.find("HTTP/1.1 "); at != std::string::npos;
         at = received.find("HTTP/1.1 ", at + 1))
        ++count;
    return count;
}

class ServiceLimitsTest : public ::testing::Test {
protected:
    void start(ConnectionServer::Limits limits = {}, ServiceOptions o = {}) {
        o.bind = "127.0.0.1";
        o.httpPort = 0;
        o.httpsPort = 0;
        o.helpDir = m_folder.path().string();
        o.latestVersion = "2.1";
        std::ofstream(m_folder.file("index.html")) << kPage;
        auto store = FeedbackStore::open(m_folder.file("feedback.sqlite"));
        ASSERT_TRUE(store) << store.error;
        m_store = std::move(*store.value);
        m_limiter = std::make_unique<RateLimiter>(o.feedbackLimit, o.feedbackWindow);
        m_server = std::make_unique<ServiceServer>(o, *m_store, *m_limiter, limits);
        ASSERT_EQ(m_server->start(), "");
        m_port = m_server->httpPort();
        ASSERT_GT(m_port, 0);
    }

    // A normal update check from `from`: its answer and how long it took.
    std::string check(const char* from, std::chrono::milliseconds& took) {
        const auto begin = Clock::now();
        RawClient client(m_port, from);
        EXPECT_TRUE(client.connected()) << from;
        client.send(checkRequest());
        const std::string answer = client.readAnswer(5s);
        took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
        return answer;
    }

    TempFolder m_folder;
    std::unique_ptr<FeedbackStore> m_store;
    std::unique_ptr<RateLimiter> m_limiter;
    std::unique_ptr<ServiceServer> m_server;
    int m_port = 0;
};

// Sends one byte to each client every `every` until told to stop (or for 20 s at most).
class Trickler {
public:
    Trickler(std::vector<std::unique_ptr<RawClient>>& clients, std::chrono::milliseconds every)
        : m_thread([this, &clients, every] {
              const auto end = Clock::now() + 20s;
              while (!m_stop && Clock::now() < end) {
                  for (auto& client : clients)
                      client->send("x");
                  std::this_thread::sleep_for(every);
              }
          }) {}
    ~Trickler() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// 50 clients, each from its own address, trickle a request head one byte at a time: nobody
// else waits for them.
TEST_F(ServiceLimitsTest, TricklingClientsDelayNobodyElse) {
    start();
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 1; i <= 50; ++i) {
        const std::string from = "127.0.1." + std::to_string(i);
        slow.push_back(std::make_unique<RawClient>(m_port, from.c_str()));
        ASSERT_TRUE(slow.back()->connected()) << from;
        slow.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    }
    const Trickler trickler(slow, 250ms);
    std::this_thread::sleep_for(300ms); // all of them in hand
    for (const char* from : {"127.0.0.2", "127.0.0.1"}) {
        std::chrono::milliseconds took{};
        const std::string answer = check(from, took);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << from << ": " << answer;
        EXPECT_NE(answer.find("<version>2.1</version>"), std::string::npos) << answer;
        // Far less than a slow client's time (10 s); 1 s as a rule, 3 s on a loaded machine.
        EXPECT_LT(took, 3s) << from;
    }
}

// One address holds at most 16 connections: the rest are closed at once, and other addresses
// are still served.
TEST_F(ServiceLimitsTest, CapsConnectionsPerAddress) {
    start();
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 50; ++i) {
        held.push_back(std::make_unique<RawClient>(m_port, "127.0.0.3"));
        ASSERT_TRUE(held.back()->connected()) << i;
        held.back()->send("GET / HTTP/1.1\r\n");
    }
    // Those over the cap see the end of their connection; those under it do not (they have
    // 10 s to finish their requests).
    std::size_t closed = 0;
    const auto deadline = Clock::now() + 3s;
    std::vector<bool> ended(held.size(), false);
    while (closed < 34 && Clock::now() < deadline) {
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (ended[i])
                continue;
            pollfd p{held[i]->fd(), POLLIN, 0};
            char byte;
            if (poll(&p, 1, 0) > 0 && recv(held[i]->fd(), &byte, 1, 0) <= 0) {
                ended[i] = true;
                ++closed;
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(closed, 34u);
    std::chrono::milliseconds took{};
    const std::string answer = check("127.0.0.2", took);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_LT(took, 3s);
    // The capped address gets nothing more while it holds 16.
    RawClient more(m_port, "127.0.0.3");
    more.send(checkRequest());
    bool moreClosed = false;
    EXPECT_EQ(more.readUntilClosed(3s, &moreClosed), "");
    EXPECT_TRUE(moreClosed);
}

// Past the cap in all, a connection from any address is closed; once one ends, there is room.
TEST_F(ServiceLimitsTest, CapsConnectionsInAll) {
    ConnectionServer::Limits limits;
    limits.connections = 4;
    start(limits);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 1; i <= 4; ++i) {
        const std::string from = "127.0.2." + std::to_string(i);
        held.push_back(std::make_unique<RawClient>(m_port, from.c_str()));
        held.back()->send("GET / HTTP/1.1\r\n");
    }
    std::this_thread::sleep_for(200ms); // all of them in hand
    RawClient refused(m_port, "127.0.2.9");
    refused.send(checkRequest());
    bool closed = false;
    EXPECT_EQ(refused.readUntilClosed(3s, &closed), "");
    EXPECT_TRUE(closed);
    held.pop_back();
    const auto deadline = Clock::now() + 3s;
    std::string answer;
    while (answer.empty() && Clock::now() < deadline) {
        RawClient client(m_port, "127.0.2.9");
        client.send(checkRequest());
        answer = client.readAnswer(1s);
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
}

// The time to read a request runs from its first byte, whatever trickles in after it.
TEST_F(ServiceLimitsTest, BoundsTheWholeTimeToReadARequest) {
    ConnectionServer::Limits limits;
    limits.requestTime = 1500ms;
    start(limits);
    for (const bool inBody : {false, true}) {
        SCOPED_TRACE(inBody ? "body" : "head");
        RawClient client(m_port);
        ASSERT_TRUE(client.connected());
        const auto begin = Clock::now();
        client.send(inBody ? "POST /php/feedback.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                             "application/x-www-form-urlencoded\r\nContent-Length: 1000\r\n\r\n"
                             "cmd=feedback&feedback="
                           : "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
        std::string answer;
        bool closed = false;
        while (!closed && Clock::now() - begin < 6s) {
            client.send("x");
            answer += client.readUntilClosed(100ms, &closed);
        }
        const auto took = Clock::now() - begin;
        EXPECT_TRUE(closed);
        EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0u) << answer;
        EXPECT_NE(answer.find("ERROR request timed out"), std::string::npos) << answer;
        EXPECT_GE(took, 1400ms);
        EXPECT_LT(took, 4500ms);
    }
}

// A connection that never sends a request is closed.
TEST_F(ServiceLimitsTest, ClosesConnectionsThatSendNothing) {
    ConnectionServer::Limits limits;
    limits.idleTime = 1s;
    start(limits);
    RawClient idle(m_port);
    ASSERT_TRUE(idle.connected());
    bool closed = false;
    EXPECT_EQ(idle.readUntilClosed(4s, &closed), "");
    EXPECT_TRUE(closed);
}

TEST_F(ServiceLimitsTest, RefusesHeadsOverTheLimitsWith431) {
    start();
    const auto head = [](std::size_t fields, std::size_t valueBytes) {
        std::string text = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (std::size_t i = 1; i < fields; ++i)
            text += "X-F" + std::to_string(i) + ": " + std::string(valueBytes, 'v') + "\r\n";
        return text + "\r\n";
    };
    {
        RawClient client(m_port);
        client.send(head(64, 10));
        const std::string answer = client.readAnswer(5s);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
    }
    for (const auto& [fields, valueBytes] :
         {std::pair<std::size_t, std::size_t>{65, 10}, {4, 6000}, {1000, 100}}) {
        SCOPED_TRACE(std::to_string(fields) + " fields of " + std::to_string(valueBytes));
        RawClient client(m_port);
        client.send(head(fields, valueBytes));
        bool closed = false;
        const std::string answer = client.readUntilClosed(5s, &closed);
        EXPECT_EQ(answer.rfind("HTTP/1.1 431", 0), 0u) << answer.substr(0, 200);
        EXPECT_NE(answer.find("ERROR request header fields too large"), std::string::npos);
        EXPECT_EQ(answerCount(answer), 1u);
        EXPECT_TRUE(closed);
    }
}

TEST_F(ServiceLimitsTest, AnswersHelpPagesWholeWhateverRangesAreAsked) {
    start();
    std::string many = "bytes=";
    for (int i = 0; i < 1000; ++i)
        many += "0-0,";
    many.pop_back();
    for (const std::string& range : {many, std::string("bytes=0-9"), std::string("bytes=-5")}) {
        RawClient client(m_port);
        client.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + range +
                    "\r\nIf-Range: x\r\nConnection: close\r\n\r\n");
        bool closed = false;
        const std::string answer = client.readUntilClosed(5s, &closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 300);
        EXPECT_EQ(answer.find("multipart"), std::string::npos);
        ASSERT_GT(answer.size(), kPage.size());
        EXPECT_EQ(answer.substr(answer.size() - kPage.size()), kPage);
        EXPECT_LT(answer.size(), kPage.size() + 1000);
    }
}

// What is left of a refused body is never read as further requests: one answer, then the end.
TEST_F(ServiceLimitsTest, ClosesTheConnectionAfterRefusingABody) {
    start();
    // Requests hidden in the body, which a server that read on would answer.
    std::string hidden;
    while (hidden.size() < ServiceServer::kMaxBodyBytes + 64 * 1024)
        hidden += "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string form = "POST /php/feedback.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n";
    char size[32];
    std::snprintf(size, sizeof size, "%zx", hidden.size());
    const std::string bodies[] = {
        form + "Transfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + hidden + "\r\n0\r\n\r\n",
        form + "Content-Length: " + std::to_string(hidden.size()) + "\r\n\r\n" + hidden,
        form + "Content-Length: 999999\r\n\r\n" + hidden,
    };
    for (const std::string& request : bodies) {
        SCOPED_TRACE(request.substr(0, request.find("\r\n\r\n")));
        RawClient client(m_port);
        ASSERT_TRUE(client.connected());
        auto sending = std::async(std::launch::async, [&] { client.send(request); });
        bool closed = false;
        const std::string answer = client.readUntilClosed(5s, &closed);
        sending.wait();
        EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 300);
        EXPECT_EQ(answerCount(answer), 1u) << answer.substr(0, 600);
        EXPECT_NE(answer.find("Connection: close"), std::string::npos);
        EXPECT_TRUE(closed);
    }
    const auto stored = m_store->all();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored.value->empty());
}

TEST_F(ServiceLimitsTest, AnswersAClientThatHalfClosesAfterItsRequest) {
    start();
    for (const std::string& request :
         {checkRequest(), std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")}) {
        RawClient client(m_port);
        ASSERT_TRUE(client.connected());
        client.send(request);
        client.endSending();
        bool closed = false;
        const std::string answer = client.readUntilClosed(5s, &closed);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
        EXPECT_EQ(answerCount(answer), 1u);
        EXPECT_TRUE(closed);
    }
}

// Bytes read past one request's head start the next: requests sent together, and one after a
// pause, are all answered in turn on the one connection.
TEST_F(ServiceLimitsTest, AnswersRequestsOneAfterAnotherOnOneConnection) {
    start();
    RawClient client(m_port);
    ASSERT_TRUE(client.connected());
    client.send(checkRequest() + "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + checkRequest());
    for (const char* expected :
         {"<version>2.1</version>", kPage.c_str(), "<version>2.1</version>"}) {
        const std::string answer = client.readAnswer(5s);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
        EXPECT_NE(answer.find(expected), std::string::npos) << answer;
        EXPECT_EQ(answerCount(answer), 1u) << answer;
    }
    std::this_thread::sleep_for(200ms);
    client.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    bool closed = false;
    const std::string last = client.readUntilClosed(5s, &closed);
    EXPECT_EQ(last.rfind("HTTP/1.1 200", 0), 0u) << last;
    EXPECT_EQ(answerCount(last), 1u);
    EXPECT_TRUE(closed);
}

// The download address comes from the service's own settings, never from the request.
TEST_F(ServiceLimitsTest, NamesItsOwnAddressNeverTheRequestsHost) {
    start();
    for (const std::string host : {"evil.example", "evil.example:666", "127.0.0.1:1", ""}) {
        RawClient client(m_port);
        client.send(checkRequest(host));
        const std::string answer = client.readAnswer(5s);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
        EXPECT_NE(answer.find("\r\n<url>http://127.0.0.1:" + std::to_string(m_port) +
                              "/download/</url>\r\n"),
                  std::string::npos)
            << host << ": " << answer;
        EXPECT_EQ(answer.find("evil"), std::string::npos) << answer;
    }
}

TEST(ServiceServer, OwnDownloadUrlIsTheBindAddressOrNone) {
    EXPECT_EQ(ServiceServer::ownDownloadUrl("127.0.0.1", 8080, false),
              "http://127.0.0.1:8080/download/");
    EXPECT_EQ(ServiceServer::ownDownloadUrl("192.0.2.7", 443, true),
              "https://192.0.2.7:443/download/");
    EXPECT_EQ(ServiceServer::ownDownloadUrl("::1", 8080, false), "http://[::1]:8080/download/");
    for (const char* any : {"0.0.0.0", "::", ""})
        EXPECT_EQ(ServiceServer::ownDownloadUrl(any, 8080, false), "") << any;
}

TEST(ConnectionServer, CountsAnIpv6ClientByItsSlash64) {
    EXPECT_EQ(ConnectionServer::addressKey("203.0.113.9"), "203.0.113.9");
    EXPECT_EQ(ConnectionServer::addressKey("::ffff:203.0.113.9"), "203.0.113.9");
    EXPECT_EQ(ConnectionServer::addressKey("2001:db8:1:2:3:4:5:6"), "2001:db8:1:2::/64");
    EXPECT_EQ(ConnectionServer::addressKey("2001:db8:1:2:ffff::1"), "2001:db8:1:2::/64");
}

} // namespace
