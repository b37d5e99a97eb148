#pragma once

// Servers the web-service tests talk to, all on 127.0.0.1 with ephemeral ports: a form server
// over http or https that records what it received and answers as told, a self-signed
// certificate made with the openssl command in a temporary folder, a listener that takes
// connections and never answers, and a hostile server that answers without end.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A certificate for 127.0.0.1 that is its own authority; the post's caFile is certFile.
class TestCertificate {
public:
    TestCertificate();
    bool isValid() const { return m_valid; }
    QString certFile() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    QString keyFile() const { return m_dir.filePath(QStringLiteral("key.pem")); }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

struct ReceivedRequest {
    QByteArray path;
    QByteArray body;
    QByteArray contentType;
    QByteArray connection;
    bool hasUserAgent = false;
};

struct Answer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain";
    int delayMs = 0; // how long the server waits before it answers
};

class FormServer {
public:
    // https when a certificate is given.
    explicit FormServer(const TestCertificate* certificate = nullptr);
    ~FormServer();
    FormServer(const FormServer&) = delete;
    FormServer& operator=(const FormServer&) = delete;

    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    void answerWith(const Answer& answer);
    std::vector<ReceivedRequest> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
};

// Accepts TCP connections (through the kernel's backlog) and never answers.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A hostile host over plain http: it answers every request with `head` and then `filler` over
// and over, `fillerBytes` of it in all (-1: without end, until the client stops reading and
// goes away), then closes the connection. It counts what it managed to send. A connection that
// does not start like an http request (a TLS handshake) is closed at once, so the https
// attempt of a retry fails at once. Connections are served one after the other.
class FloodServer {
public:
    FloodServer(QByteArray head, QByteArray filler, qint64 fillerBytes = -1);
    ~FloodServer();
    FloodServer(const FloodServer&) = delete;
    FloodServer& operator=(const FloodServer&) = delete;

    bool isRunning() const { return m_port > 0; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // Bytes written into connections that had sent an http request, head included.
    qint64 bytesSent() const { return m_sent; }
    // Connections that had sent an http request and are closed again.
    int answered() const { return m_answered; }

private:
    void serve();
    void answer(int fd);

    QByteArray m_head, m_filler;
    qint64 m_fillerBytes;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_sent = 0;
    std::atomic<int> m_answered = 0;
    std::thread m_thread;
};
