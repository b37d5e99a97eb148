#include "base/textencoding.h"
#include "receive/utf8streamdecoder.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <vector>

namespace {

// The escape of a byte that is not valid UTF-8, as a code point of the expected text.
constexpr char32_t esc(unsigned char byte) {
    return byteEscape(byte);
}

// Built by hand: QString::fromUcs4() would drop a U+FEFF at the start.
QString text(std::initializer_list<char32_t> codePoints) {
    QString out;
    for (char32_t cp : codePoints) {
        if (QChar::requiresSurrogates(cp)) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
    }
    return out;
}

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The UTF-16 units of a text, so a failure shows every code (lone surrogates included).
std::vector<unsigned> units(const QString& s) {
    std::vector<unsigned> out;
    for (QChar c : s)
        out.push_back(c.unicode());
    return out;
}

// `input` decoded by one decoder in the pieces that `cuts` (ascending offsets) make, then
// flushed.
QString decodeInPieces(const QByteArray& input, const std::vector<qsizetype>& cuts) {
    Utf8StreamDecoder decoder;
    QString out;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        out += decoder.decode(QByteArrayView(input).sliced(from, cut - from));
        from = cut;
    }
    decoder.decodeInto(QByteArrayView(input).sliced(from), out);
    out += decoder.flush();
    EXPECT_FALSE(decoder.pending());
    return out;
}

struct Case {
    const char* what;
    QByteArray input;
    QString decoded;
};

const Case kCases[] = {
    {"ASCII", "23.5 C\r\n", "23.5 C\r\n"},
    {"2 bytes", bytes({0x32, 0xC2, 0xB0, 0x43}), text({'2', 0xB0, 'C'})},
    {"2 bytes, lowest and highest", bytes({0xC2, 0x80, 0xDF, 0xBF}), text({0x80, 0x7FF})},
    {"3 bytes", bytes({0xE2, 0x82, 0xAC}), text({0x20AC})},
    {"3 bytes, edges",
     bytes({0xE0, 0xA0, 0x80, 0xED, 0x9F, 0xBF, 0xEE, 0x80, 0x80, 0xEF, 0xBF, 0xBF}),
     text({0x800, 0xD7FF, 0xE000, 0xFFFF})},
    {"4 bytes", bytes({0xF0, 0x9F, 0x98, 0x80}), text({0x1F600})},
    {"4 bytes, edges", bytes({0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}),
     text({0x10000, 0x10FFFF})},
    {"byte-order mark is text", bytes({0xEF, 0xBB, 0xBF, 'A'}), text({0xFEFF, 'A'})},
    {"bad leads", bytes({0xFE, 'A', 0xFF, 0xF5, 0x80, 0x80, 0x80}),
     text({esc(0xFE), 'A', esc(0xFF), esc(0xF5), esc(0x80), esc(0x80), esc(0x80)})},
    {"lone continuations", bytes({0x80, 'A', 0xBF, 0xC2, 0xB0, 0xB0}),
     text({esc(0x80), 'A', esc(0xBF), 0xB0, esc(0xB0)})},
    {"overlong 2 bytes", bytes({0xC0, 0x80, 0xC1, 0xBF}),
     text({esc(0xC0), esc(0x80), esc(0xC1), esc(0xBF)})},
    {"overlong 3 bytes", bytes({0xE0, 0x80, 0x80, 0xE0, 0x9F, 0xBF}),
     text({esc(0xE0), esc(0x80), esc(0x80), esc(0xE0), esc(0x9F), esc(0xBF)})},
    {"overlong 4 bytes", bytes({0xF0, 0x8F, 0xBF, 0xBF}),
     text({esc(0xF0), esc(0x8F), esc(0xBF), esc(0xBF)})},
    {"surrogates", bytes({0xED, 0xA0, 0x80, 0xED, 0xBF, 0xBF}),
     text({esc(0xED), esc(0xA0), esc(0x80), esc(0xED), esc(0xBF), esc(0xBF)})},
    {"above U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}),
     text({esc(0xF4), esc(0x90), esc(0x80), esc(0x80)})},
    {"cut short by ASCII", bytes({0xE2, 0x82, 'A', 0xF0, 0x9F, 0x98, 'B', 0xC2, '\n'}),
     text({esc(0xE2), esc(0x82), 'A', esc(0xF0), esc(0x9F), esc(0x98), 'B', esc(0xC2), '\n'})},
    {"cut short by a new lead", bytes({0xE2, 0xC2, 0xB0, 0xF0, 0x9F, 0xE2, 0x82, 0xAC}),
     text({esc(0xE2), 0xB0, esc(0xF0), esc(0x9F), 0x20AC})},
    {"cut short by the end", bytes({'A', 0xF0, 0x9F, 0x98}),
     text({'A', esc(0xF0), esc(0x9F), esc(0x98)})},
    {"NUL and controls", bytes({0x00, 0x1B, 0x7F, 0xC2, 0x9B}), text({0, 0x1B, 0x7F, 0x9B})},
    {"long ASCII run, then more", QByteArray(37, 'x') + bytes({0xC3, 0xA9}) + QByteArray(9, 'y'),
     QString(37, 'x') + text({0xE9}) + QString(9, 'y')},
};

// Every case decodes to the same text whole, cut at any one point, and byte by byte; the
// text turns back into exactly its bytes.
TEST(Utf8StreamDecoder, AnyCuttingGivesTheSameTextAndEveryByteBack) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(units(Utf8StreamDecoder::decodeAll(c.input)), units(c.decoded));
        for (qsizetype cut = 0; cut <= c.input.size(); ++cut)
            EXPECT_EQ(units(decodeInPieces(c.input, {cut})), units(c.decoded)) << "cut at " << cut;
        std::vector<qsizetype> everyByte;
        for (qsizetype i = 1; i < c.input.size(); ++i)
            everyByte.push_back(i);
        EXPECT_EQ(units(decodeInPieces(c.input, everyByte)), units(c.decoded)) << "byte by byte";
        EXPECT_EQ(encodeText(c.decoded, TextEncoding::Utf8), c.input);
        EXPECT_EQ(Utf8StreamDecoder::isAscii(c.decoded),
                  std::all_of(c.input.begin(), c.input.end(), [](char b) { return b >= 0; }));
    }
}

// ASCII is itself; any other single byte is either held as a lead (its escape once the stream
// ends) or its escape at once.
TEST(Utf8StreamDecoder, EverySingleByte) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        Utf8StreamDecoder decoder;
        const QString now = decoder.decode(bytes({b}));
        const bool lead = b >= 0xC2 && b <= 0xF4;
        EXPECT_EQ(decoder.pending(), lead);
        EXPECT_EQ(units(now + decoder.flush()),
                  units(b < 0x80 ? text({char32_t(b)}) : text({esc(quint8(b))})));
        EXPECT_FALSE(decoder.pending());
        EXPECT_EQ(now.isEmpty(), lead);
    }
}

TEST(Utf8StreamDecoder, HeldBytesWaitForTheirCharacterOrAreFlushedOrForgotten) {
    Utf8StreamDecoder decoder;
    QString out = "kept ";
    decoder.decodeInto(bytes({'A', 0xE2, 0x82}), out);
    EXPECT_EQ(out, "kept A") << "appended; the cut character is held";
    EXPECT_TRUE(decoder.pending());
    decoder.decodeInto(bytes({0xAC}), out);
    EXPECT_EQ(units(out), units("kept A" + text({0x20AC})));
    EXPECT_FALSE(decoder.pending());
    EXPECT_TRUE(decoder.flush().isEmpty()) << "nothing held, nothing flushed";

    // The line went away mid-character: the held bytes are dropped, the next stream is fresh.
    decoder.decode(bytes({0xF0, 0x9F}));
    decoder.reset();
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(units(decoder.decode(bytes({0x98, 0x80, 'A'}))),
              units(text({esc(0x98), esc(0x80), 'A'})));
}

// A long stream of random bytes, cut at random, comes back byte for byte; and the same stream
// decodes the same however it is cut.
TEST(Utf8StreamDecoder, RandomStreamsComeBackExactly) {
    std::mt19937 random(27);
    for (int round = 0; round < 200; ++round) {
        QByteArray input;
        const int length = int(random() % 300);
        // Mostly valid text with stray bytes: the cases that matter lie between the two.
        const char32_t valid[] = {'a', 0xE9, 0x20AC, 0x1F600, 0x10FFFF, '\r'};
        while (input.size() < length) {
            if (random() % 3 == 0)
                input.append(char(random() % 256));
            else
                input.append(text({valid[random() % std::size(valid)]}).toUtf8());
        }
        std::vector<qsizetype> cuts;
        for (qsizetype at = 0; at < input.size(); at += qsizetype(random() % 7))
            cuts.push_back(at);
        const QString whole = Utf8StreamDecoder::decodeAll(input);
        EXPECT_EQ(units(decodeInPieces(input, cuts)), units(whole));
        EXPECT_EQ(encodeText(whole, TextEncoding::Utf8), input);
    }
}

} // namespace
