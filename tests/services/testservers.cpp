#include "services/testservers.h"

#include <QProcess>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <thread>

TestCertificate::TestCertificate() {
    // Without a temporary folder openssl is not run and m_valid stays false.
    if (!m_dir.isValid())
        return;
    QProcess openssl;
    openssl.start(QStringLiteral(BREVANE_OPENSSL_PROGRAM),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", keyFile(),
                   "-out", certFile()});
    // Valid only when openssl ends on its own within 60 seconds with exit code 0; a crash, a
    // timeout or a missing program all leave the certificate invalid.
    m_valid = openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
              openssl.exitCode() == 0;
}

// Impl lives on the heap behind a unique_ptr, and the handler and the thread capture a raw pointer
// to it.
struct FormServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    mutable std::mutex mutex;
    Answer answer;
    std::vector<ReceivedRequest> requests;
};

FormServer::FormServer(const TestCertificate* certificate) : m_impl(std::make_unique<Impl>()) {
    if (certificate) {
        // The converted paths are kept in named locals so the pointers passed to SSLServer stay
        // valid during the call.
        const QByteArray cert = certificate->certFile().toLocal8Bit();
        const QByteArray key = certificate->keyFile().toLocal8Bit();
        m_impl->server = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData());
    } else {
        m_impl->server = std::make_unique<httplib::Server>();
    }
    Impl* impl = m_impl.get();
    impl->server->Post(".*", [impl](const httplib::Request& req, httplib::Response& res) {
        // The lock covers only recording and copying the answer; it is released before the delay
        // so a slow answer does not block requests() or answerWith().
        std::unique_lock lock(impl->mutex);
        ReceivedRequest r;
        r.path = QByteArray::fromStdString(req.path);
        r.body = QByteArray::fromStdString(req.body);
        r.contentType = QByteArray::fromStdString(req.get_header_value("Content-Type"));
        r.connection = QByteArray::fromStdString(req.get_header_value("Connection"));
        r.hasUserAgent = req.has_header("User-Agent");
        impl->requests.push_back(r);
        // Because the answer is copied, an answerWith call made during the delay affects only
        // later requests.
        const Answer answer = impl->answer;
        lock.unlock();
        if (answer.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
        res.status = answer.status;
        res.set_content(answer.body.toStdString(), answer.contentType.toStdString());
    });
    // On an invalid server m_port stays 0, so isRunning is false and no thread starts.
    if (!impl->server->is_valid())
        return;
    // A result below 1 is taken as failure and stored as 0.
    m_port = impl->server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        m_port = 0;
        return;
    }
    impl->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    // stop() does nothing before the loop runs, so the server is only handed out running.
    while (!impl->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FormServer::~FormServer() {
    // Only a started thread needs stopping; stop makes listen_after_bind return so the join can
    // finish.
    if (m_impl->thread.joinable()) {
        m_impl->server->stop();
        m_impl->thread.join();
    }
}

void FormServer::answerWith(const Answer& answer) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->answer = answer;
}

// Returns a copy taken under the lock, so the caller can read it while the handler goes on
// appending.
std::vector<ReceivedRequest> FormServer::requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

namespace {
// Binds `fd` to a free port of 127.0.0.1 and listens; the port, or 0 when that failed.
quint16 listenOnLoopback(int fd) {
    // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then
    // reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The backlog of 8 lets the kernel complete connections without any accept call, which
    // SilentListener depends on.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}
} // namespace

SilentListener::SilentListener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd >= 0)
        m_port = listenOnLoopback(m_fd);
}

SilentListener::~SilentListener() {
    if (m_fd >= 0)
        ::close(m_fd);
}

FloodServer::FloodServer(QByteArray head, QByteArray filler, qint64 fillerBytes)
    : m_head(std::move(head)), m_filler(std::move(filler)), m_fillerBytes(fillerBytes) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // With an empty filler and no limit the send loop would spin forever sending nothing, so such
    // a server is never started and reports not running.
    if (m_fd < 0 || m_filler.isEmpty())
        return;
    m_port = listenOnLoopback(m_fd);
    if (m_port == 0)
        return;
    // The thread captures `this`, so the destructor sets m_stop and joins before the members go
    // away.
    m_thread = std::thread([this] { serve(); });
}

FloodServer::~FloodServer() {
    // serve and answer check m_stop between polls of at most 50 ms, which lets the join end.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

void FloodServer::serve() {
    while (!m_stop) {
        pollfd listening{m_fd, POLLIN, 0};
        // A timeout or an error just loops back to check m_stop again.
        if (::poll(&listening, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        answer(fd);
        ::close(fd);
    }
}

void FloodServer::answer(int fd) {
    // The request: its header up to the empty line, then as many bytes as it declares.
    QByteArray request;
    char buffer[4096];
    qsizetype headerEnd = -1;
    // Reading ends at the end of the header, on stop, or after 64 KiB without one, in which case
    // the connection is dropped.
    while (headerEnd < 0 && !m_stop && request.size() < 64 * 1024) {
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, n);
        if (!std::isalpha(static_cast<unsigned char>(request[0])))
            return; // not http: a TLS handshake
        headerEnd = request.indexOf("\r\n\r\n");
    }
    if (headerEnd < 0)
        return;
    qint64 bodyLength = 0;
    // Header names are matched without regard to case, 15 is the length of "content-length:", and
    // the last such line wins; "Content-Length: 42" gives 42, and with no such line the body is
    // taken as empty.
    for (const QByteArray& line : request.left(headerEnd).split('\n'))
        if (line.toLower().startsWith("content-length:"))
            bodyLength = line.mid(15).trimmed().toLongLong();
    // Body bytes that came with the header already count: a 100-byte read whose blank line starts
    // at 60 leaves 100 − 64 = 36 body bytes read.
    qint64 bodyRead = request.size() - (headerEnd + 4);
    // The rest of the body is read and thrown away, so the client has finished sending before the
    // answer starts.
    while (bodyRead < bodyLength && !m_stop) {
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        bodyRead += n;
    }

    // The answer, for as long as the client takes it.
    const auto sendAll = [&](const char* data, qsizetype size) {
        while (size > 0) {
            if (m_stop)
                return false;
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, 50) <= 0)
                continue;
            // POLLERR or POLLHUP means the client has gone, and that ends the answer.
            if (out.revents & (POLLERR | POLLHUP))
                return false;
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
            // SIGPIPE that would end the test process.
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return false;
            }
            // Partial sends are counted and the rest is sent on the next pass.
            m_sent += n;
            data += n;
            size -= n;
        }
        return true;
    };
    if (sendAll(m_head.constData(), m_head.size())) {
        // With fillerBytes −1 the loop ends only when sendAll fails; otherwise it sends whole
        // fillers and then a shorter last piece, so 10 bytes of a 4-byte filler go out as 4, 4 and
        // 2.
        for (qint64 left = m_fillerBytes; m_fillerBytes < 0 || left > 0;) {
            const qsizetype piece = m_fillerBytes < 0
                                        ? m_filler.size()
                                        : qsizetype(std::min<qint64>(left, m_filler.size()));
            if (!sendAll(m_filler.constData(), piece))
                break;
            left -= piece;
        }
    }
    // Counted whether or not the last send succeeded, but not for connections dropped while the
    // request was being read.
    ++m_answered;
}
