// ServiceServer: the HTTP listener, and the HTTPS one when a certificate is given, answering
//   POST /php/check2.php    the update check (CheckReply)
//   POST /php/feedback.php  feedback, stored and answered "OK"
//   GET  the help pages and their stylesheet and pictures (HelpPages)
// Connections are accepted and bounded by ConnectionServer (a time to read each request whole,
// head limits, connections per address), bodies are capped, and a help page is always answered
// whole, never in ranges. Refusals answer "ERROR <reason>" with a 4xx status and close the
// connection, so nothing left of a refused request is read as another. start() binds both
// listeners and returns once they accept (so the ports are known and a stop() right after it
// is not lost); they serve on threads of their own until stop() or destruction.
#pragma once

#include "connectionserver.h"
#include "feedbackstore.h"
#include "helppages.h"
#include "ratelimiter.h"
#include "serviceoptions.h"

#include <memory>
#include <string>

class RequestServer;

class ServiceServer {
public:
    // Large enough for 10000 characters of feedback in any script, percent-encoded.
    static constexpr std::size_t kMaxBodyBytes = 160 * 1024;

    ServiceServer(ServiceOptions options, FeedbackStore& store, RateLimiter& limiter,
                  ConnectionServer::Limits limits = {});
    ~ServiceServer();
    ServiceServer(const ServiceServer&) = delete;
    ServiceServer& operator=(const ServiceServer&) = delete;

    // Returns empty text once listening, or the reason it cannot.
    std::string start();
    void stop();

    int httpPort() const { return m_httpPort; }
    int httpsPort() const { return m_httpsPort; } // 0 when HTTPS is off

    // The download page the update check names without --download-url: the /download/ page
    // at the address the service was told to listen on, never one a request names (its Host
    // header is the client's to choose); none when it listens on every address, which names
    // no host (the program then opens its home page).
    static std::string ownDownloadUrl(const std::string& bind, int port, bool secure);

private:
    void route(httplib::Server& server, bool secure);
    std::string check(const httplib::Request& req, bool secure, int& status) const;
    std::string feedback(const httplib::Request& req, int& status);

    ServiceOptions m_options;
    FeedbackStore& m_store;
    RateLimiter& m_limiter;
    HelpPages m_pages;
    ConnectionServer::Limits m_limits;
    std::unique_ptr<RequestServer> m_http;
    std::unique_ptr<RequestServer> m_https;
    ssl_ctx_st* m_tls = nullptr;
    std::unique_ptr<ConnectionServer> m_connections;
    int m_httpPort = 0;
    int m_httpsPort = 0;
};
