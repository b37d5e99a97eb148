/*
 * Checks encodeText against a table of texts, each with its expected Latin-1 and UTF-8 bytes. The
 * cases show that code units above 255 and surrogate pairs become one '?' per unit in Latin-1.
 * Code units from 0xDC80, such as 0xDCFE and 0xDCFF, come back as the single bytes 0x80, 0xFE and
 * 0xFF in both encodings.
 */
#include "base/textencoding.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Takes ints so that values above 127 can be written plainly; each one is narrowed to one char.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Builds the text one UTF-16 code unit at a time, so lone surrogates and NULs stay exactly as
// given.
QString codes(std::initializer_list<char16_t> list) {
    QString text;
    for (char16_t c : list)
        text.append(QChar(c));
    return text;
}

TEST(TextEncoding, TextBecomesBytesInEitherEncoding) {
    struct Case {
        const char* what;
        QString text;
        QByteArray latin1, utf8;
    };
    const Case cases[] = {
        {"ASCII and controls", codes({'A', 0, 0x1B, '\r', '\n', 0x7F}),
         bytes({'A', 0, 0x1B, '\r', '\n', 0x7F}), bytes({'A', 0, 0x1B, '\r', '\n', 0x7F})},
        {"Latin-1 letters", codes({'2', 0xB0, 'C', 0xFF}), bytes({'2', 0xB0, 'C', 0xFF}),
         bytes({'2', 0xC2, 0xB0, 'C', 0xC3, 0xBF})},
        {"C1 control", codes({0x85}), bytes({0x85}), bytes({0xC2, 0x85})},
        {"above 255", codes({0x20AC, 0x7FF, 0xFFFF}), "???",
         bytes({0xE2, 0x82, 0xAC, 0xDF, 0xBF, 0xEF, 0xBF, 0xBF})},
        {"a pair", codes({0xD83D, 0xDE00}), "??", bytes({0xF0, 0x9F, 0x98, 0x80})},
        {"byte escapes", codes({0xDC80, 'A', 0xDCFE, 0xDCFF}), bytes({0x80, 'A', 0xFE, 0xFF}),
         bytes({0x80, 'A', 0xFE, 0xFF})},
        {"a pair before an escape", codes({0xD83D, 0xDE00, 0xDCFE}), bytes({'?', '?', 0xFE}),
         bytes({0xF0, 0x9F, 0x98, 0x80, 0xFE})},
        // Surrogates that are neither: a lone high one, one low below the escapes' range.
        {"lone surrogates", codes({0xD800, 'A', 0xDC41, 0xDBFF}), "?A??", "?A??"},
        {"empty", QString(), "", ""},
    };
    // Every case is checked in both encodings, and the trace names the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encodeText(c.text, TextEncoding::Latin1), c.latin1);
        EXPECT_EQ(encodeText(c.text, TextEncoding::Utf8), c.utf8);
    }
}

} // namespace
