// RequestHead: where a request's head (its request line and header lines) ends in the bytes read
// so far, and whether it stays within the service's limits, found the way cpp-httplib then reads
// it: the first line, whatever it holds, is the request line; header lines follow, each up to
// its "\n"; the head ends with the first line after the request line that is exactly "\r\n".
// The connection layer reads a whole head this way before the library sees any of it, so a head
// over the limits is refused (431) unparsed and never held in memory beyond them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace RequestHead {

struct Limits {
    std::size_t maxBytes = 16 * 1024; // the request line, the header lines and the blank line
    std::size_t maxFields = 64;       // header lines
};

enum class State {
    Incomplete, // no end yet, and within the limits so far
    Complete,   // ends within the limits
    TooLarge,   // more bytes or more header lines than the limits allow
};

struct Scan {
    State state = State::Incomplete;
    std::size_t size = 0;   // bytes of the head, its blank line included, when Complete
    std::size_t fields = 0; // header lines seen (all of them when Complete)
};

// Looks at the start of `bytes`; only the first limits.maxBytes bytes are ever looked at.
Scan scan(std::string_view bytes, const Limits& limits);

// Whether a header line (with or without its line break) names Range or If-Range, in any case
// and with blanks around the name.
bool isRangeField(std::string_view line);

// A complete head (as scan() found it) without its Range and If-Range lines, so the library
// answers every request with the whole file: one small page is never cut into many parts.
std::string withoutRanges(std::string_view head);

} // namespace RequestHead
