/*
 * Tests encodeFormFields, ServicePost and postWithRetry against servers on 127.0.0.1. FormServer
 * answers with a chosen status, body and content type, and takes the test certificate for https.
 * SilentListener never answers. FloodServer sends a head followed by filler. Each PostResult is
 * checked for ok, reply and error, and for usedHttp when it comes from postWithRetry. The fixture
 * clears proxies once per suite and shares one certificate; trusting() passes its file so that
 * https posts accept it.
 */
#include "services/servicepost.h"
#include "services/testservers.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// A proxy from the environment would take requests away from the 127.0.0.1 servers.
class ServicePostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
    }
    // A function-local static, so the certificate is made once per process and shared by every
    // test that asks for it.
    static const TestCertificate& certificate() {
        static const TestCertificate cert;
        return cert;
    }
    PostOptions trusting() const { return PostOptions{certificate().certFile()}; }
};

TEST(FormEncoding, FieldsAreEncodedFromUtf8InOrder) {
    struct Case {
        QStringList fields;
        QByteArray body;
    };
    // Expected rules: each field is split at its first '=' and percent-encoded from UTF-8, with a
    // space as '+'. Letters, digits and _ . - * are kept, while '~' is encoded. A field without
    // '=' gets an empty value. Fields are joined by '&' in their given order, and an empty list
    // gives an empty body.
    const Case cases[] = {
        {{"cmd=check"}, "cmd=check"},
        {{"cmd=check", "appname=TARNICK - Brevane", "version=2.0"},
         "cmd=check&appname=TARNICK+-+Brevane&version=2.0"},
        {{"os=Debian GNU/Linux 12 (bookworm)"}, "os=Debian+GNU%2FLinux+12+%28bookworm%29"},
        {{"text=a&b=c+d%e"}, "text=a%26b%3Dc%2Bd%25e"}, // only the first "=" splits
        {{QString::fromUtf8("name=Jürgen €")}, "name=J%C3%BCrgen+%E2%82%AC"},
        {{"guid="}, "guid="},
        {{"flag"}, "flag="},
        {{"a=x_y.z-*~"}, "a=x_y.z-*%7E"},
        {{"a=line1\r\nline2"}, "a=line1%0D%0Aline2"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.join('|').toStdString());
        EXPECT_EQ(encodeFormFields(c.fields), c.body);
    }
}

TEST_F(ServicePostTest, HttpPostSendsTheFormAndReturnsTheBody) {
    FormServer server;
    ASSERT_TRUE(server.isRunning());
    server.answerWith({200, "<version>2.1</version>\r\n", "text/html"});
    // Plain http needs no PostOptions; the reply limit is the update check's.
    const PostResult result = ServicePost("http://" + server.host() + "/php/check2.php",
                                          {"cmd=check", "x=a b"}, 5000, kUpdateCheckReplyLimit);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.reply, "<version>2.1</version>\r\n");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "cmd=check&x=a+b");
    EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
    // No User-Agent header is sent, and Connection: close is sent only over https, as the second
    // test shows.
    EXPECT_FALSE(requests[0].hasUserAgent);
    EXPECT_NE(requests[0].connection, "close"); // the header is set for https only
}

TEST_F(ServicePostTest, HttpErrorStatusFailsButHttpsErrorPageIsTheReply) {
    ASSERT_TRUE(certificate().isValid());
    FormServer http;
    FormServer https(&certificate());
    ASSERT_TRUE(http.isRunning() && https.isRunning());
    for (FormServer* s : {&http, &https})
        s->answerWith({500, "ERROR: database down", "text/plain"});

    // The same 500 answer fails over http, with the status in the error, but over https it is ok
    // and its body is the reply.
    const PostResult plain =
        ServicePost("http://" + http.host() + "/p", {"cmd=check"}, 5000, kUpdateCheckReplyLimit);
    EXPECT_FALSE(plain.ok);
    EXPECT_TRUE(plain.error.contains("500")) << plain.error.toStdString();

    const PostResult secure = ServicePost("https://" + https.host() + "/p", {"cmd=check"}, 5000,
                                          kUpdateCheckReplyLimit, trusting());
    ASSERT_TRUE(secure.ok) << secure.error.toStdString();
    EXPECT_EQ(secure.reply, "ERROR: database down");
    ASSERT_EQ(https.requests().size(), 1u);
    EXPECT_EQ(https.requests()[0].connection, "close");
}

TEST_F(ServicePostTest, UntrustedCertificateFailsWithCurlsText) {
    ASSERT_TRUE(certificate().isValid());
    FormServer https(&certificate());
    ASSERT_TRUE(https.isRunning());
    // Without the test authority the system's trust store knows nothing of the certificate.
    const PostResult result =
        ServicePost("https://" + https.host() + "/p", {"cmd=check"}, 5000, kUpdateCheckReplyLimit);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(https.requests().empty());
}

TEST_F(ServicePostTest, RetryUsesHttpsFirstAndHttpOnlyWhenHttpsFails) {
    ASSERT_TRUE(certificate().isValid());
    {
        // An http-only host: the https handshake fails on the same port, then http answers.
        FormServer http;
        ASSERT_TRUE(http.isRunning());
        http.answerWith({200, "plain", "text/plain"});
        // postWithRetry takes the host without a scheme and the path separately, and tries https
        // first. A FormServer without a certificate fails that handshake, so the http attempt
        // answers.
        const PostResult result =
            postWithRetry(http.host(), "/php/check2.php", {"cmd=check", "guid="}, 5000,
                          kUpdateCheckReplyLimit, trusting());
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_TRUE(result.usedHttp);
        EXPECT_EQ(result.reply, "plain");
        ASSERT_EQ(http.requests().size(), 1u);
        EXPECT_EQ(http.requests()[0].body, "cmd=check&guid=");
    }
    {
        // An https error page is a reply: no second attempt.
        FormServer https(&certificate());
        ASSERT_TRUE(https.isRunning());
        https.answerWith({404, "not here", "text/plain"});
        // A 404 over https is still a reply: ok is set and no http attempt follows.
        const PostResult result = postWithRetry(https.host(), "/php/check2.php", {"cmd=check"},
                                                5000, kUpdateCheckReplyLimit, trusting());
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_FALSE(result.usedHttp);
        EXPECT_EQ(result.reply, "not here");
        EXPECT_EQ(https.requests().size(), 1u);
    }
    {
        // Nothing listening: both attempts fail and the failure is the http one's.
        int port = 0;
        {
            // The listener is destroyed at the end of this block, leaving a port where nothing
            // accepts; both attempts fail and the error is the http one's.
            SilentListener closedSoon; // once closed, its port refuses connections
            port = closedSoon.port();
        }
        const PostResult result =
            postWithRetry(QStringLiteral("127.0.0.1:%1").arg(port), "/p", {"cmd=check"}, 2000,
                          kUpdateCheckReplyLimit, trusting());
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.usedHttp);
        EXPECT_FALSE(result.error.isEmpty());
    }
}

TEST_F(ServicePostTest, ASilentServerFailsAfterTheResponseTimeOut) {
    SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    using namespace std::chrono;
    // A 400 ms response time-out for each scheme. The lower bound of 380 allows for timer slack,
    // and the upper bound shows the time-out ended the wait.
    for (const char* scheme : {"http://", "https://"}) {
        SCOPED_TRACE(scheme);
        const auto start = steady_clock::now();
        const PostResult result =
            ServicePost(scheme + QStringLiteral("127.0.0.1:%1/p").arg(silent.port()), {"cmd=check"},
                        400, kUpdateCheckReplyLimit, trusting());
        const auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_GE(took, 380);
        // Tolerant of a loaded machine; without the time-out it would never end.
        EXPECT_LT(took, 5000);
    }
}

TEST_F(ServicePostTest, TheReplyIsDecodedByItsDeclaredCharset) {
    FormServer server;
    ASSERT_TRUE(server.isRunning());
    struct Case {
        QByteArray body, contentType;
        QString reply;
    };
    // The charset comes from Content-Type, quoted or not and in any case. With no charset or an
    // unknown one, the body is read as UTF-8. A sequence cut off at the end becomes a replacement
    // character; in UTF-16BE, "ok" forms U+6F6B and the lone last byte is replaced.
    const Case cases[] = {
        {"Gr\xc3\xbc\xc3\x9f"
         "e",
         "text/plain", QString::fromUtf8("Grüße")}, // none: UTF-8
        {"Gr\xc3\xbc\xc3\x9f"
         "e",
         "text/plain; charset=utf-8", QString::fromUtf8("Grüße")},
        {"Gr\xfc\xdf"
         "e",
         "text/plain; charset=ISO-8859-1", QString::fromUtf8("Grüße")},
        {"Gr\xfc\xdf"
         "e",
         "text/html;charset=\"iso-8859-1\"", QString::fromUtf8("Grüße")},
        {"ok", "text/plain; charset=no-such-charset", "ok"},
        // A sequence cut off at the end of the body is shown, not silently dropped.
        {"ok\xec", "text/plain", QString("ok") + QChar::ReplacementCharacter},
        {"ok\xd8", "text/plain; charset=utf-16be", QString("\u6f6b") + QChar::ReplacementCharacter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType.toStdString());
        server.answerWith({200, c.body, c.contentType});
        const PostResult result =
            ServicePost("http://" + server.host() + "/p", {"a=b"}, 5000, kUpdateCheckReplyLimit);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(result.reply, c.reply);
    }
}

// A reply is read up to its caller's limit and no further: a host answering without end gets
// a failed request, at once rather than at the time-out, and what it could push into the
// connection is bounded by the limit and the kernel's socket buffers, not by the host.
TEST_F(ServicePostTest, AnEndlessReplyFailsAtItsLimitWithoutBeingReadOn) {
    using namespace std::chrono;
    // 64 KiB of body filler, and a block of header lines of about the same size, for the flood
    // server to send after each case's head.
    const QByteArray text(64 * 1024, 'x');
    QByteArray headerLines;
    while (headerLines.size() < 64 * 1024)
        headerLines += "X-Padding: 0123456789abcdef\r\n";
    struct Case {
        const char* what;
        QByteArray head, filler;
        const char* error; // what the failure says; empty: curl's own limit words it
    };
    // The first three cases push the body past the 4096-byte reply limit and the fourth pushes the
    // header past 16384 bytes. The single endless header line is stopped by curl's own limit, so
    // its expected text is empty.
    const Case cases[] = {
        {"a body without a length",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\nOK\r\n", text,
         "reply is longer than 4096 bytes"},
        {"a body of a declared huge length",
         "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\nConnection: close\r\n\r\n", text,
         "reply is longer than 4096 bytes"},
        {"a chunk that never ends",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffff\r\n", text,
         "reply is longer than 4096 bytes"},
        {"header lines without end", "HTTP/1.1 200 OK\r\n", headerLines,
         "header is longer than 16384 bytes"},
        {"a header line without end", "HTTP/1.1 200 OK\r\nX-A: ", text, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FloodServer flood(c.head, c.filler);
        ASSERT_TRUE(flood.isRunning());
        const auto start = steady_clock::now();
        const PostResult result = postWithRetry(flood.host(), "/php/check2.php", {"cmd=check"},
                                                8000, kUpdateCheckReplyLimit);
        const auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.usedHttp);
        EXPECT_TRUE(result.reply.isEmpty());
        EXPECT_FALSE(result.error.isEmpty());
        // contains("") is true for any string, so the last case only requires that some error is
        // given.
        EXPECT_TRUE(result.error.contains(c.error)) << result.error.toStdString();
        // Without the limit the reply is read until the 8 s response time-out.
        EXPECT_LT(took, 4000);
        // Waits up to 2 s (200 × 10 ms) for the flood server to count its answer, since it can
        // finish after the post has already returned.
        for (int i = 0; i < 200 && flood.answered() == 0; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(flood.answered(), 1);
        // Fewer than 64 MiB sent shows the client stopped reading instead of draining the flood.
        EXPECT_LT(flood.bytesSent(), qint64(64) << 20);
    }
}

TEST_F(ServicePostTest, AReplyUpToItsLimitIsReadAndOneByteMoreFails) {
    FormServer server;
    ASSERT_TRUE(server.isRunning());
    // For each limit, a body of exactly limit bytes is read whole, and limit + 1 bytes fails with
    // an empty reply and an error saying "longer than".
    for (const qsizetype limit : {qsizetype(16), kUpdateCheckReplyLimit, kFeedbackReplyLimit}) {
        SCOPED_TRACE(limit);
        server.answerWith({200, QByteArray(limit, 'a')});
        PostResult result = ServicePost("http://" + server.host() + "/p", {"a=b"}, 5000, limit);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(result.reply, QString(limit, 'a'));

        server.answerWith({200, QByteArray(limit + 1, 'a')});
        result = ServicePost("http://" + server.host() + "/p", {"a=b"}, 5000, limit);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.reply.isEmpty());
        EXPECT_TRUE(result.error.contains("longer than")) << result.error.toStdString();
    }
    // The limits are a few KiB: the service's replies are a few short lines.
    EXPECT_GE(kUpdateCheckReplyLimit, 1024);
    EXPECT_LE(kUpdateCheckReplyLimit, 16 * 1024);
    EXPECT_GE(kFeedbackReplyLimit, 1024);
    EXPECT_LE(kFeedbackReplyLimit, 16 * 1024);
}

} // namespace
