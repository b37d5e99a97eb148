#include "requesthead.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using RequestHead::State;

std::string headWithFields(std::size_t count, std::size_t valueBytes = 1) {
    std::string head = "GET / HTTP/1.1\r\n";
    for (std::size_t i = 0; i < count; ++i)
        head += "X-Field-" + std::to_string(i) + ": " + std::string(valueBytes, 'v') + "\r\n";
    return head + "\r\n";
}

TEST(RequestHead, FindsTheEndAsTheLibraryReadsIt) {
    const RequestHead::Limits limits;
    const std::string head =
        "POST /php/check2.php HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\n";
    const auto whole = RequestHead::scan(head + "abc", limits);
    EXPECT_EQ(whole.state, State::Complete);
    EXPECT_EQ(whole.size, head.size());
    EXPECT_EQ(whole.fields, 2u);
    // Any part of it is not yet a head.
    for (std::size_t n = 0; n < head.size(); ++n)
        EXPECT_EQ(RequestHead::scan(head.substr(0, n), limits).state, State::Incomplete) << n;
    // The first line is the request line whatever it holds; a line of "\n" alone ends nothing.
    EXPECT_EQ(RequestHead::scan("\r\n\r\n", limits).size, 4u);
    EXPECT_EQ(RequestHead::scan("GET / HTTP/1.1\n\n\r\n", limits).size, 18u);
    EXPECT_EQ(RequestHead::scan("GET / HTTP/1.1\n\n\r\n", limits).fields, 1u);
}

TEST(RequestHead, RefusesMoreFieldsOrBytesThanTheLimits) {
    const RequestHead::Limits limits; // 64 fields, 16 KiB
    EXPECT_EQ(RequestHead::scan(headWithFields(64), limits).state, State::Complete);
    EXPECT_EQ(RequestHead::scan(headWithFields(65), limits).state, State::TooLarge);
    // Too many is known before the end comes.
    const std::string many = headWithFields(65);
    EXPECT_EQ(RequestHead::scan(many.substr(0, many.size() - 2), limits).state, State::TooLarge);

    const std::string large = headWithFields(3, 6000);
    ASSERT_GT(large.size(), limits.maxBytes);
    EXPECT_EQ(RequestHead::scan(large, limits).state, State::TooLarge);
    // Known once the bytes allowed are in, and nothing past them is looked at.
    EXPECT_EQ(RequestHead::scan(large.substr(0, limits.maxBytes), limits).state, State::TooLarge);
    EXPECT_EQ(RequestHead::scan(large.substr(0, limits.maxBytes - 1), limits).state,
              State::Incomplete);
    EXPECT_EQ(RequestHead::scan(std::string(limits.maxBytes, 'x'), limits).state, State::TooLarge);

    // A head of exactly the limit fits.
    std::string exact = "GET / HTTP/1.1\r\nX: ";
    exact += std::string(limits.maxBytes - exact.size() - 4, 'v') + "\r\n\r\n";
    ASSERT_EQ(exact.size(), limits.maxBytes);
    EXPECT_EQ(RequestHead::scan(exact, limits).state, State::Complete);
}

TEST(RequestHead, DropsRangeLinesOnly) {
    const std::string head = "GET / HTTP/1.1\r\nHost: a\r\nRange: bytes=0-0,1-1\r\n"
                             "range : bytes=2-3\r\nIF-RANGE: \"x\"\r\nX-Range: keep\r\n"
                             "Referer: range:\r\n\r\n";
    EXPECT_EQ(RequestHead::withoutRanges(head),
              "GET / HTTP/1.1\r\nHost: a\r\nX-Range: keep\r\nReferer: range:\r\n\r\n");
    // The request line is never taken for a header line.
    EXPECT_EQ(RequestHead::withoutRanges("Range: x\r\n\r\n"), "Range: x\r\n\r\n");
    for (const char* line : {"Range: bytes=0-1", "\trange\t:x", "If-Range: y\r\n"})
        EXPECT_TRUE(RequestHead::isRangeField(line)) << line;
    for (const char* line : {"Ranges: x", "X-Range: x", "Range", "Host: range:"})
        EXPECT_FALSE(RequestHead::isRangeField(line)) << line;
}

} // namespace
