// The service's reading of request heads: RequestHead's scan and Range filter, and
// RequestStream gathering a head from bytes that arrive in pieces, checked against cpp-httplib's
// own reading of the same head. The first three bytes set the header-line limit, the byte
// limit and the size of the pieces; the rest is what the client sends.

#include "fuzzinput.h"
#include "requesthead.h"
#include "requeststream.h"

#include <httplib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The client's bytes, given out in pieces of a fixed size, then the end; whatever is written
// back is dropped.
class BytesTransport : public Transport {
public:
    BytesTransport(std::string_view bytes, std::size_t piece)
        : Transport(-1), m_bytes(bytes), m_piece(piece) {}
    ssize_t receive(char* data, std::size_t size, Clock::time_point) override {
        const std::size_t n = std::min({size, m_piece, m_bytes.size() - m_at});
        std::memcpy(data, m_bytes.data() + m_at, n);
        m_at += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t send(const char*, std::size_t size, Clock::time_point) override {
        return static_cast<ssize_t>(size);
    }
    bool waitReadable(Clock::time_point) const override { return m_at < m_bytes.size(); }
    bool waitWritable(Clock::time_point) const override { return true; }
    void closeWrite() override {}
    std::size_t at() const { return m_at; }

private:
    std::string_view m_bytes;
    std::size_t m_piece;
    std::size_t m_at = 0;
};

class HeadServer : public httplib::Server {
public:
    bool serve(httplib::Stream& stream) {
        bool closed = false;
        return process_request(stream, true, closed, nullptr);
    }
};

bool endsWithLineBreak(std::string_view text) {
    return text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    RequestHead::Limits limits;
    limits.maxFields = data[0] % 80;
    limits.maxBytes = 1 + std::size_t(data[1]) * 64;
    const std::size_t piece = 1 + data[2];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

    const RequestHead::Scan scan = RequestHead::scan(bytes, limits);
    std::string kept;
    switch (scan.state) {
    case RequestHead::State::Incomplete:
        FUZZ_CHECK(bytes.size() < limits.maxBytes && scan.fields <= limits.maxFields,
                   "incomplete past a limit");
        break;
    case RequestHead::State::TooLarge:
        FUZZ_CHECK(bytes.size() >= limits.maxBytes || scan.fields > limits.maxFields,
                   "too large within the limits");
        break;
    case RequestHead::State::Complete: {
        FUZZ_CHECK(scan.size <= bytes.size() && scan.size <= limits.maxBytes, "a head of %zu bytes",
                   scan.size);
        FUZZ_CHECK(scan.fields <= limits.maxFields, "%zu fields kept", scan.fields);
        const std::string_view head = bytes.substr(0, scan.size);
        FUZZ_CHECK(endsWithLineBreak(head), "a head that does not end in a line break");
        const RequestHead::Scan again = RequestHead::scan(head, limits);
        FUZZ_CHECK(again.state == RequestHead::State::Complete && again.size == scan.size &&
                       again.fields == scan.fields,
                   "the head alone scans otherwise");
        FUZZ_CHECK(RequestHead::scan(head.substr(0, head.size() - 1), limits).state ==
                       RequestHead::State::Incomplete,
                   "a head found before its end");
        kept = RequestHead::withoutRanges(head);
        const RequestHead::Scan filtered = RequestHead::scan(kept, limits);
        FUZZ_CHECK(filtered.state == RequestHead::State::Complete && filtered.size == kept.size() &&
                       filtered.fields <= scan.fields,
                   "the head without ranges is no head");
        FUZZ_CHECK(RequestHead::withoutRanges(kept) == kept, "a range line left");
        break;
    }
    }

    // The stream gathers the same head from pieces, or the same refusal; an incomplete head
    // meets the end of the bytes.
    BytesTransport transport(bytes, piece);
    RequestStream stream(transport, {"127.0.0.1", 1, "127.0.0.1", 2});
    const auto far = Transport::Clock::now() + std::chrono::minutes(1);
    stream.setDeadlines(far, far);
    const RequestStream::Head head = stream.readHead(limits);
    const RequestStream::Head expected =
        scan.state == RequestHead::State::Complete   ? RequestStream::Head::Complete
        : scan.state == RequestHead::State::TooLarge ? RequestStream::Head::TooLarge
                                                     : RequestStream::Head::Ended;
    FUZZ_CHECK(head == expected, "the stream read %d, the scan %d", int(head), int(scan.state));
    if (head != RequestStream::Head::Complete)
        return 0;

    // The library reads exactly that head, and never sees a range.
    HeadServer server;
    bool routed = false;
    bool framed = false;
    bool ranged = false;
    server.Get(".*", [&](const httplib::Request& req, httplib::Response&) {
        routed = true;
        framed = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
        ranged = req.has_header("Range") || req.has_header("If-Range") || !req.ranges.empty();
    });
    const std::size_t pendingBefore = stream.pending();
    const std::size_t readBefore = transport.at();
    server.serve(stream);
    FUZZ_CHECK(!ranged, "a range reached the library");
    if (routed && !framed) {
        FUZZ_CHECK(transport.at() == readBefore && pendingBefore - stream.pending() == kept.size(),
                   "the library read %zu bytes of a head of %zu",
                   pendingBefore - stream.pending() + (transport.at() - readBefore), kept.size());
    }
    return 0;
}
