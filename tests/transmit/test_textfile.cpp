#include "support/qtprinters.h"
#include "transmit/textfile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(TextFile, DecodedByContentThenByteOrderMarkThenLatin1) {
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9",
         QStringLiteral("caf\u00E9")},
        {"caf\xC3\xA9", QStringLiteral("caf\u00E9")},
        {"caf\xE9", QStringLiteral("caf\u00E9")}, // not UTF-8: Latin-1
        {QByteArray("\xFF\xFE"
                    "A\0\xAC\x20",
                    6),
         QStringLiteral("A\u20AC")},
        {QByteArray("\xFE\xFF\0A\x20\xAC", 6), QStringLiteral("A\u20AC")},
        {"\xEF\xBB\xBF"
         "ok\xFF",
         QStringLiteral("ok\uFFFD")}, // broken UTF-8 with its mark
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeTextFile(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

TEST(TextFile, OneByteOrderMarkIsTakenOffAndLostBytesAreReported) {
    const QChar bom(0xFEFF), replacement(0xFFFD);
    struct Case {
        QByteArray bytes;
        QString text;
        bool lossless;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF\xEF\xBB\xBFx", bom + QString("x"), true},
        {QByteArray("\xFF\xFE\xFF\xFE"
                    "A\0",
                    6),
         bom + QString("A"), true},
        {QByteArray("\xFE\xFF\xFE\xFF\0A", 6), bom + QString("A"), true},
        {"\xEF\xBB\xBF\xEF\xBB\xBF\xFF", QString(bom) + replacement, false},
        {"\xEF\xBB\xBF", "", true},
        {"caf\xE9", QStringLiteral("caf\u00E9"), true}, // Latin-1 is a reading, not a loss
        {QByteArray("\xFF\xFE=\xD8\0\xDE", 6), QStringLiteral("\U0001F600"), true},
        {QByteArray("\xFF\xFE"
                    "A\0\0\xD8"
                    "B\0",
                    8),
         QString("A") + QChar(0xD800) + "B", false},
        {QByteArray("\xFE\xFF\xDC\0\0A", 6), QString(QChar(0xDC00)) + "A", false},
        {QByteArray("\xFF\xFE"
                    "A\0B",
                    5),
         "A", false}, // an odd last byte
    };
    for (const Case& c : cases) {
        const DecodedText decoded = decodeTextFileChecked(c.bytes);
        EXPECT_EQ(decoded.text, c.text) << c.bytes.toHex().toStdString();
        EXPECT_EQ(decoded.lossless, c.lossless) << c.bytes.toHex().toStdString();
        EXPECT_EQ(decodeTextFile(c.bytes), c.text) << c.bytes.toHex().toStdString();
    }
}

// Without a mark, one stray 8-bit byte makes only its own line Latin-1: the UTF-8 lines around
// it keep their characters, and the lines read as Latin-1 are counted (nothing is lost).
TEST(TextFile, WithoutAMarkEachLineIsUtf8WhenItIsElseLatin1) {
    const QChar bom(0xFEFF);
    struct Case {
        QByteArray bytes;
        QString text;
        qsizetype latin1Lines;
    };
    const Case cases[] = {
        {"d\xC3\xA9j\xC3\xA0\r\ncaf\xE9\n\xC3\xA9t\xC3\xA9",
         QStringLiteral("d\u00E9j\u00E0\r\ncaf\u00E9\n\u00E9t\u00E9"), 1},
        {"d\xC3\xA9j\xC3\xA0 caf\xE9", QStringLiteral("d\u00C3\u00A9j\u00C3\u00A0 caf\u00E9"), 1},
        {"\xE9\n\xE9\r\xE9\r\n", QStringLiteral("\u00E9\n\u00E9\r\u00E9\r\n"), 3},
        {"a\n\n\r\n\xFF", QStringLiteral("a\n\n\r\n\u00FF"), 1},
        // A break splits a sequence: each half stands alone and is Latin-1.
        {"\xC3\r\xA9", QStringLiteral("\u00C3\r\u00A9"), 2},
        // A U+FEFF opening a later line is text, as after a mark.
        {"ok\n\xEF\xBB\xBFx\n\xFF", QString("ok\n") + bom + QString("x\n\u00FF"), 1},
        {"d\xC3\xA9j\xC3\xA0\n", QStringLiteral("d\u00E9j\u00E0\n"), 0}, // UTF-8 throughout
    };
    for (const Case& c : cases) {
        const DecodedText decoded = decodeTextFileChecked(c.bytes);
        EXPECT_EQ(decoded.text, c.text) << c.bytes.toHex().toStdString();
        EXPECT_EQ(decoded.latin1Lines, c.latin1Lines) << c.bytes.toHex().toStdString();
        EXPECT_TRUE(decoded.lossless) << c.bytes.toHex().toStdString();
        EXPECT_EQ(decodeTextFile(c.bytes), c.text) << c.bytes.toHex().toStdString();
    }
    // After a mark the mark decides: no line is read as Latin-1.
    EXPECT_EQ(decodeTextFileChecked("\xEF\xBB\xBF"
                                    "caf\xE9")
                  .latin1Lines,
              0);
}

} // namespace
