/*
 * Finds where a request head ends in the bytes read so far, counting its bytes and header lines
 * against the limits, and rewrites a complete head without its Range and If-Range lines. scan()
 * walks whole lines within the first maxBytes bytes and skips the first one as the request line.
 * withoutRanges() walks the same lines and asks isRangeField() about each header line before the
 * blank line. It copies every other line unchanged, including any bytes after the blank line.
 */
#include "requesthead.h"

#include <algorithm>

namespace RequestHead {

Scan scan(std::string_view bytes, const Limits& limits) {
    // Only this prefix is searched, so a line break past the limit never completes a head: with
    // maxBytes 16384, a blank line ending at byte 16385 is never seen, and because bytes.size() is
    // then at least 16384 the result is TooLarge.
    const std::string_view seen = bytes.substr(0, std::min(bytes.size(), limits.maxBytes));
    Scan result;
    std::size_t start = 0;
    bool requestLine = true;
    for (;;) {
        const std::size_t end = seen.find('\n', start);
        if (end == std::string_view::npos)
            break;
        // The line keeps its '\n', so only exactly "\r\n" ends the head; a bare "\n" counts as one
        // more header line.
        const std::string_view line = seen.substr(start, end + 1 - start);
        start = end + 1;
        // The first line, even an empty "\r\n", is taken as the request line and can never end the
        // head.
        if (requestLine) {
            requestLine = false;
            continue;
        }
        if (line == "\r\n") {
            result.state = State::Complete;
            // The size runs just past the blank line's '\n', so it includes the request line and
            // all header lines.
            result.size = start;
            return result;
        }
        // The count rises before the comparison, so with maxFields 64 the 65th header line gives
        // TooLarge, while 64 lines followed by the blank line still complete.
        if (++result.fields > limits.maxFields) {
            result.state = State::TooLarge;
            return result;
        }
    }
    // No end among the bytes looked at: too large once all the bytes allowed are there.
    if (bytes.size() >= limits.maxBytes)
        result.state = State::TooLarge;
    return result;
}

bool isRangeField(std::string_view line) {
    // Only the text before the first colon is the name; a line without a colon names nothing and
    // is kept.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view name = line.substr(0, colon);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!name.empty() && blank(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && blank(name.back()))
        name.remove_suffix(1);
    const auto sameLetters = [name](std::string_view lower) {
        return name.size() == lower.size() &&
               std::equal(name.begin(), name.end(), lower.begin(), [](char a, char b) {
                   // Only ASCII capitals are lowered before comparing with the lowercase targets,
                   // so "IF-Range" and " range " match.
                   return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
               });
    };
    return sameLetters("range") || sameLetters("if-range");
}

std::string withoutRanges(std::string_view head) {
    std::string kept;
    kept.reserve(head.size());
    std::size_t start = 0;
    bool requestLine = true;
    bool ended = false; // past the blank line: nothing more is a header line
    while (start < head.size()) {
        std::size_t end = head.find('\n', start);
        // A last line without '\n' runs to the end of the text and is copied too.
        end = end == std::string_view::npos ? head.size() : end + 1;
        const std::string_view line = head.substr(start, end - start);
        start = end;
        // The request line and everything from the blank line on are copied unfiltered, so a body
        // that starts with "Range:" stays intact.
        if (!requestLine && !ended) {
            if (line == "\r\n")
                ended = true;
            else if (isRangeField(line))
                continue;
        }
        requestLine = false;
        kept.append(line);
    }
    return kept;
}

} // namespace RequestHead
