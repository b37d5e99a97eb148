#include "serviceserver.h"

#include "checkreply.h"
#include "checkrequest.h"
#include "feedbackrequest.h"
#include "formbody.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <ctime>
#include <memory>

// The library's server, fed by ConnectionServer: it parses each request from the stream given
// and routes it, and never listens itself. (So answers carry their content whole: the library
// stops a content provider when its server does not listen.)
class RequestServer : public httplib::Server {
public:
    bool serve(httplib::Stream& stream, bool lastRequest, bool& closed) {
        return process_request(stream, lastRequest, closed, nullptr);
    }
};

namespace {

const char* const kText = "text/plain; charset=utf-8";

std::string utcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

bool isFormPost(const httplib::Request& req) {
    return req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
}

// The request a form post carries, or why it is refused: not a form post, a body that does not
// parse, or fields the request does not accept.
template <class Request> Parsed<Request> parseFormPost(const httplib::Request& req) {
    if (!isFormPost(req))
        return Parsed<Request>::fail("expected a form post");
    const auto form = FormBody::parse(req.body);
    if (!form)
        return Parsed<Request>::fail(form.error);
    return Request::fromForm(*form.value);
}

// The certificate and key as a TLS server context, or nothing.
SSL_CTX* loadTls(const std::string& certFile, const std::string& keyFile) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context)
        return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    if (SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context) != 1) {
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

} // namespace

ServiceServer::ServiceServer(ServiceOptions options, FeedbackStore& store, RateLimiter& limiter,
                             ConnectionServer::Limits limits)
    : m_options(std::move(options)), m_store(store), m_limiter(limiter), m_pages(m_options.helpDir),
      m_limits(limits) {}

ServiceServer::~ServiceServer() {
    stop();
    m_connections.reset();
    if (m_tls)
        SSL_CTX_free(m_tls);
}

std::string ServiceServer::ownDownloadUrl(const std::string& bind, int port, bool secure) {
    if (bind.empty() || bind == "0.0.0.0" || bind == "::" || bind == "[::]" || port <= 0)
        return {};
    const bool ipv6 = bind.find(':') != std::string::npos && bind.front() != '[';
    return std::string(secure ? "https://" : "http://") + (ipv6 ? "[" + bind + "]" : bind) + ":" +
           std::to_string(port) + "/download/";
}

std::string ServiceServer::start() {
    m_connections = std::make_unique<ConnectionServer>(m_limits);
    m_http = std::make_unique<RequestServer>();
    route(*m_http, false);
    if (!m_options.certFile.empty()) {
        if (!m_tls)
            m_tls = loadTls(m_options.certFile, m_options.keyFile);
        if (!m_tls)
            return "cannot load the certificate " + m_options.certFile + " and key " +
                   m_options.keyFile;
        m_https = std::make_unique<RequestServer>();
        route(*m_https, true);
    }
    std::string problem;
    const auto serveWith = [](RequestServer& server) {
        return [&server](httplib::Stream& stream, bool last, bool& closed) {
            return server.serve(stream, last, closed);
        };
    };
    m_httpPort = m_connections->listen(m_options.bind, m_options.httpPort, nullptr,
                                       serveWith(*m_http), problem);
    if (m_httpPort && m_https)
        m_httpsPort = m_connections->listen(m_options.bind, m_options.httpsPort, m_tls,
                                            serveWith(*m_https), problem);
    if (!problem.empty()) {
        m_connections.reset();
        m_httpPort = m_httpsPort = 0;
        return problem;
    }
    m_connections->start();
    return {};
}

void ServiceServer::stop() {
    if (m_connections)
        m_connections->stop();
}

void ServiceServer::route(httplib::Server& server, bool secure) {
    server.set_payload_max_length(kMaxBodyBytes);
    // What the answers' Keep-Alive header tells; ConnectionServer keeps to it.
    server.set_keep_alive_timeout(
        std::chrono::duration_cast<std::chrono::seconds>(m_limits.idleTime).count());
    server.set_keep_alive_max_count(m_limits.requestsPerConnection);

    // The bodies are read here rather than by the library, whose own reading refuses any form
    // body over 8 KiB: far less than a feedback text may take.
    const auto withBody = [](auto answer) {
        return [answer](const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& content) {
            httplib::Request full = req;
            // A declared length over the limit is refused unread; a body that grows past it is
            // refused as soon as it does, and one that is cut short (the client ended it, or its
            // time ran out) is not taken. Either way the connection closes after the answer (see
            // the post-routing handler), so the rest is never read as a request.
            bool fits = req.get_header_value<std::uint64_t>("Content-Length") <= kMaxBodyBytes;
            bool whole = false;
            if (fits)
                whole = content([&](const char* data, std::size_t length) {
                    fits = full.body.size() + length <= kMaxBodyBytes;
                    if (fits)
                        full.body.append(data, length);
                    return fits;
                });
            int status = 413;
            if (!fits)
                res.set_content(CheckReply::error("request too large"), kText);
            else if (!whole) {
                const bool late = ConnectionServer::requestTimedOut();
                status = late ? 408 : 400;
                res.set_content(
                    CheckReply::error(late ? "request timed out" : "incomplete request"), kText);
            } else
                res.set_content(answer(full, status), kText);
            res.status = status;
        };
    };
    server.Post("/php/check2.php",
                withBody([this, secure](const httplib::Request& req, int& status) {
                    return check(req, secure, status);
                }));
    server.Post("/php/feedback.php", withBody([this](const httplib::Request& req, int& status) {
                    return feedback(req, status);
                }));
    server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        // Never in parts: ConnectionServer drops Range lines before the library reads them.
        res.set_header("Accept-Ranges", "none");
        if (auto file = m_pages.read(req.path)) {
            res.set_content(std::move(file->content), file->contentType);
            res.set_header("X-Content-Type-Options", "nosniff");
        } else {
            res.status = 404;
        }
    });
    // Refusals made by the library itself (too large, not found) get the same short bodies.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty())
            return;
        if (res.status == 413)
            res.set_content(CheckReply::error("request too large"), kText);
        else if (res.status == 404)
            res.set_content("Not found", kText);
        else
            res.set_content(CheckReply::error("bad request"), kText);
    });
    // Any refusal closes the connection: what is left of the request (a body not read, or read
    // only in part) must never be read as the next one.
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.status < 400 && res.get_header_value("Connection") != "close")
            return;
        ConnectionServer::closeAfterThisResponse();
        res.headers.erase("Keep-Alive");
        if (res.get_header_value("Connection") != "close")
            res.set_header("Connection", "close");
    });
}

std::string ServiceServer::check(const httplib::Request& req, bool secure, int& status) const {
    status = 400;
    const auto request = parseFormPost<CheckRequest>(req);
    if (!request)
        return CheckReply::error(request.error);
    const std::string url =
        m_options.downloadUrl.empty()
            ? ownDownloadUrl(m_options.bind, secure ? m_httpsPort : m_httpPort, secure)
            : m_options.downloadUrl;
    const std::string latest =
        m_options.latestVersion.empty() ? BREVANE_SERVICE_VERSION : m_options.latestVersion;
    status = 200;
    return CheckReply::answer(*request.value, latest, url);
}

std::string ServiceServer::feedback(const httplib::Request& req, int& status) {
    status = 400;
    const auto request = parseFormPost<FeedbackRequest>(req);
    if (!request)
        return CheckReply::error(request.error);
    // Only valid posts count, so a client's mistakes do not lock it out.
    if (!m_limiter.tryAcquire(req.remote_addr)) {
        status = 429;
        return CheckReply::error("rate limit");
    }
    const FeedbackRequest& r = *request.value;
    const auto stored =
        m_store.add({0, utcNow(), req.remote_addr, r.appname, r.version, r.email, r.text});
    if (!stored) {
        status = 500;
        return CheckReply::error("cannot store feedback");
    }
    status = 200;
    return "OK";
}
