/*
 * Tests the send box. bytesToSend turns ASCII, HEX or BIN text into bytes under Latin-1 or UTF-8.
 * convertSendText rewrites the box when the format changes. fitsSendFormat decides which typed
 * characters each format accepts, and sendFormatRefusal says why one is refused. periodFromText
 * and clampSendPeriod keep the repeat period in range. Most checks are case tables run in a loop.
 * The UTF-8 round trip is checked over every first byte combined with a set of second bytes.
 */
#include "support/qtprinters.h"
#include "transmit/sendformat.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_view_literals;

// A text of UTF-16 units, lone surrogates and NUL included.
QString u16(std::u16string_view units) {
    // The explicit size keeps an embedded NUL from ending the text and puts lone surrogates in
    // unchanged; char16_t and QChar are both 16-bit units.
    return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
}

QByteArray bytes(std::initializer_list<int> values) {
    // Each value is cut to a char, so 0x80 to 0xFF go in as single bytes.
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

TEST(SendFormat, TextBecomesTheBytesTheUserTyped) {
    struct Case {
        QString text;
        SendFormat format;
        QByteArray sent;
    };
    // Worked examples: Latin-1 sends é as 0xE9 and € as '?'; in HEX, spaces are skipped but other
    // characters pair, so "41\r\n42" reads as "41", "\r\n" and "42", giving 0x41, 0x00 and 0x42.
    const Case cases[] = {
        {"abc\r\n", SendFormat::Ascii, "abc\r\n"},
        {QStringLiteral("\u00E9\u20AC"), SendFormat::Ascii, bytes({0xE9, '?'})},
        {"48 65 6C 6C 6F", SendFormat::Hex, "Hello"},
        {"80 FF", SendFormat::Hex, bytes({0x80, 0xFF})},
        {"80ff", SendFormat::Hex, bytes({0x80, 0xFF})},
        {"414", SendFormat::Hex, "A"},                    // an odd last digit is dropped
        {"4", SendFormat::Hex, ""},                       // no complete pair: nothing to send
        {"GG41", SendFormat::Hex, bytes({0x00, 0x41})},   // letters beyond F read as 0
        {"41\t42", SendFormat::Hex, bytes({0x41, 0x00})}, // a tab takes part in pairing
        {"41\r\n42", SendFormat::Hex, bytes({0x41, 0x00, 0x42})},
        {"01001000 01101001", SendFormat::Bin, "Hi"},
        {"01001000  01101001 ", SendFormat::Bin, "Hi"}, // empty groups send nothing
        {"111111111 1", SendFormat::Bin, bytes({0xFF, 0x80})},
        {"", SendFormat::Bin, ""},
        {"   ", SendFormat::Hex, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytesToSend(c.text, c.format), c.sent) << c.text.toStdString();
}

TEST(SendFormat, SwitchingRewritesTheSendBox) {
    using F = SendFormat;
    // ASCII to HEX shows each byte as two uppercase digits separated by single spaces; CR LF
    // becomes "0D 0A", as the last check shows.
    EXPECT_EQ(convertSendText("Hi", F::Ascii, F::Hex), "48 69");
    EXPECT_EQ(convertSendText("48 69", F::Hex, F::Bin), "01001000 01101001");
    EXPECT_EQ(convertSendText("01001000 01101001", F::Bin, F::Ascii), "Hi");
    EXPECT_EQ(convertSendText("01001000 01101001", F::Bin, F::Hex), "48 69");
    EXPECT_EQ(convertSendText("48 69", F::Hex, F::Ascii), "Hi");
    EXPECT_EQ(convertSendText("Hi", F::Ascii, F::Bin), "01001000 01101001");
    // With the same format on both sides, the text comes back as typed, even text that could not
    // be read as HEX.
    EXPECT_EQ(convertSendText("zz 4", F::Hex, F::Hex), "zz 4"); // the same format: unchanged
    EXPECT_EQ(convertSendText("a\r\nb", F::Ascii, F::Hex), "61 0D 0A 62");
}

// With UTF-8 the ASCII box sends each character's UTF-8 form and a byte escape as its byte;
// HEX and BIN send their values as with Latin-1.
TEST(SendFormat, Utf8TextBecomesItsUtf8Bytes) {
    struct Case {
        QString text;
        SendFormat format;
        QByteArray sent;
    };
    const Case cases[] = {
        {QStringLiteral("23.5\u00B0C"), SendFormat::Ascii,
         bytes({0x32, 0x33, 0x2E, 0x35, 0xC2, 0xB0, 0x43})},
        {QStringLiteral("\u20AC\U0001F600"), SendFormat::Ascii,
         bytes({0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80})},
        {u16(u"\x1B\x7F\r\n\0"sv), SendFormat::Ascii, bytes({0x1B, 0x7F, '\r', '\n', 0})},
        {u16(u"\x85"sv), SendFormat::Ascii, bytes({0xC2, 0x85})},
        {u16(u"\xDCFE\x41"sv), SendFormat::Ascii, bytes({0xFE, 'A'})},
        {"C2 B0 FE", SendFormat::Hex, bytes({0xC2, 0xB0, 0xFE})},
        {"11111110", SendFormat::Bin, bytes({0xFE})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytesToSend(c.text, c.format, TextEncoding::Utf8), c.sent)
            << c.text.toStdString();
}

// Switching format with UTF-8 shows the bytes the text sends and decodes them back; a byte that
// is not valid UTF-8 stays one character (its escape) that goes out as that byte. Every byte
// sequence survives HEX -> ASCII -> HEX.
TEST(SendFormat, Utf8SwitchingGoesThroughTheBytes) {
    using F = SendFormat;
    const auto utf8 = TextEncoding::Utf8;
    EXPECT_EQ(convertSendText(QStringLiteral("23.5\u00B0C"), F::Ascii, F::Hex, utf8),
              "32 33 2E 35 C2 B0 43");
    EXPECT_EQ(convertSendText("C2 B0", F::Hex, F::Ascii, utf8), QStringLiteral("\u00B0"));
    EXPECT_EQ(convertSendText("11000010 10110000", F::Bin, F::Ascii, utf8),
              QStringLiteral("\u00B0"));
    // FE is not valid UTF-8 and E2 82 is an unfinished sequence, so each of those bytes becomes
    // its own escape character, 0xDC00 plus the byte, while 41 decodes to 'A'.
    EXPECT_EQ(convertSendText("FE 41 E2 82", F::Hex, F::Ascii, utf8),
              u16(u"\xDCFE\x41\xDCE2\xDC82"sv));
    EXPECT_EQ(convertSendText(u16(u"\xDCFE\U0001F600"sv), F::Ascii, F::Bin, utf8),
              "11111110 11110000 10011111 10011000 10000000");
    EXPECT_EQ(convertSendText("C2 B0", F::Hex, F::Bin, utf8), "11000010 10110000");

    // With Latin-1, as ever, one character per byte; an escape shows as its byte.
    EXPECT_EQ(convertSendText("C2 B0", F::Hex, F::Ascii), QStringLiteral("\u00C2\u00B0"));
    // Under Latin-1, a character above a byte shows its whole code, so € gives "20AC", while an
    // escape shows only its byte.
    EXPECT_EQ(convertSendText(u16(u"\xB0\x20AC\xDCFE"sv), F::Ascii, F::Hex), "B0 20AC FE");

    // 256 first bytes times 7 second bytes; the second set holds ASCII, continuation bytes, a lead
    // byte and 0xFF, so valid, broken and unfinished pairs all occur.
    for (int first = 0; first < 256; ++first) {
        for (int second : {0x00, 0x41, 0x80, 0xA0, 0xBF, 0xC2, 0xFF}) {
            // Zero-padded, two digits and upper case, to match what convertSendText writes: first
            // 10 and second 0xA0 give "0A A0".
            const QString hex = QStringLiteral("%1 %2")
                                    .arg(first, 2, 16, QLatin1Char('0'))
                                    .arg(second, 2, 16, QLatin1Char('0'))
                                    .toUpper();
            const QString ascii = convertSendText(hex, F::Hex, F::Ascii, utf8);
            EXPECT_EQ(convertSendText(ascii, F::Ascii, F::Hex, utf8), hex);
            // The text the round trip leaves in the ASCII box must send exactly the bytes the HEX
            // box would have sent.
            EXPECT_EQ(bytesToSend(ascii, F::Ascii, utf8), bytesToSend(hex, F::Hex, utf8))
                << hex.toStdString();
        }
    }
}

TEST(SendFormat, ABigSendBoxConvertsInOnePass) {
    // "41 " repeated 34133 times is 102399 characters; dividing that by 3 gives 34133 'A' bytes.
    const QString box = QString("41 ").repeated(100 * 1024 / 3);
    EXPECT_EQ(bytesToSend(box, SendFormat::Hex), QByteArray(box.size() / 3, 'A'));
}

TEST(SendFormat, EachFormatTakesItsOwnDigitsAndNamesWhatItRefuses) {
    const QString hex = "0123456789abcdefABCDEF ";
    const QString bin = "01 ";
    // Every code below 0x200: ASCII accepts all of them, HEX only digits, a to f, A to F and
    // space, and BIN only 0, 1 and space. Tab is refused here even though bytesToSend pairs it.
    for (char16_t c = 0; c < 0x200; ++c) {
        EXPECT_TRUE(fitsSendFormat(QChar(c), SendFormat::Ascii));
        EXPECT_EQ(fitsSendFormat(QChar(c), SendFormat::Hex), hex.contains(QChar(c))) << int(c);
        EXPECT_EQ(fitsSendFormat(QChar(c), SendFormat::Bin), bin.contains(QChar(c))) << int(c);
    }
    struct Case {
        QChar c;
        SendFormat format;
        QString named;
    };
    // Printable characters are named in quotes, a control character by its short name, and a
    // no-break space by its U+ code; the message also names the format.
    const Case cases[] = {
        {u'g', SendFormat::Hex, "\"g\""},
        {u'2', SendFormat::Bin, "\"2\""},
        {u'\t', SendFormat::Hex, "HT"},
        {QChar(0xA0), SendFormat::Bin, "U+00A0"},
        {QChar(0xE9), SendFormat::Hex, "\"\u00E9\""},
    };
    for (const Case& c : cases) {
        const QString why = sendFormatRefusal(c.c, c.format);
        EXPECT_TRUE(why.contains(c.named)) << why.toStdString();
        EXPECT_TRUE(why.contains(c.format == SendFormat::Hex ? "HEX" : "BIN")) << why.toStdString();
    }
}

TEST(SendPeriod, FieldTextAndStoredValuesStayInRange) {
    struct Case {
        const char* text;
        int period;
    };
    // Results stay within 1 to 999999999: values that are too large clamp to 999999999, while text
    // beyond int's range, text that is not a number and a decimal give 1; blanks around the number
    // and a plus sign are accepted.
    const Case cases[] = {
        {"250", 250},
        {"0", 1},
        {"-5", 1},
        {"1000000000", 999999999},
        {"2147483647", 999999999},
        {"99999999999", 1},
        {"abc", 1},
        {"", 1},
        {"1.5", 1},
        {" 42 ", 42},
        {"+7", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(periodFromText(c.text), c.period) << c.text;
    // Stored values clamp the same way, to 1 at the bottom and 999999999 at the top.
    EXPECT_EQ(clampSendPeriod(0), 1);
    EXPECT_EQ(clampSendPeriod(-3), 1);
    EXPECT_EQ(clampSendPeriod(2000000000), 999999999);
    EXPECT_EQ(clampSendPeriod(100), 100);
}

} // namespace
