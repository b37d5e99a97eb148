#include "receive/bytecodecs.h"
#include "receive/panesearch.h"
#include "receive/panetext.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// The matches a plain search counts: from the start, each one after the end of the last.
std::vector<qsizetype> chainOf(const QString& text, const QString& needle, Qt::CaseSensitivity cs) {
    std::vector<qsizetype> chain;
    for (qsizetype p = text.indexOf(needle, 0, cs); p >= 0;
         p = text.indexOf(needle, p + needle.size(), cs))
        chain.push_back(p);
    return chain;
}

// The counted match nearest `from` that the bar must select, with its number; -1, 0 for none.
PaneSearch::Numbered nearestOf(const std::vector<qsizetype>& chain, qsizetype from, bool forward) {
    if (chain.empty())
        return {-1, 0};
    const auto at = std::lower_bound(chain.begin(), chain.end(), from);
    if (forward) {
        const auto i = at == chain.end() ? chain.begin() : at;
        return {*i, (i - chain.begin()) + 1};
    }
    const auto i = at == chain.begin() ? chain.end() - 1 : at - 1;
    return {*i, (i - chain.begin()) + 1};
}

// A capture of about 1.2 million characters (several of the search's pieces): HEX bytes with
// runs of zeros, two of them over places where the count notes how far it got (every 65536
// characters), and words in mixed case.
struct Capture {
    PaneText text;
    QString plain;

    void appendBytes(const QString& bytes) {
        text.appendBytes(bytes, ReadView::Hex);
        plain += HexLine(bytes);
    }
    void appendText(const QString& t) {
        text.appendText(t);
        plain += t;
    }

    Capture() {
        std::mt19937 rng(25);
        std::uniform_int_distribution<int> byte(1, 255);
        QString bytes;
        for (int i = 0; i < 400000; ++i)
            bytes += QChar(byte(rng));
        // Runs of zeros: at the start, over two checkpoints (at bytes 87381
        // and 174762), and of every length from 1 to 7.
        const std::pair<int, int> runs[] = {{0, 40},          {87000, 90001},   {174700, 174767},
                                            {200000, 200001}, {200010, 200012}, {200020, 200023},
                                            {200030, 200034}, {200040, 200045}, {200050, 200056},
                                            {200060, 200067}};
        for (const auto& [from, to] : runs)
            for (int i = from; i < to; ++i)
                bytes[i] = QChar(0);
        appendBytes(bytes.left(250000));
        appendText(QStringLiteral("\r\nA Needle, a nEEDLE and a needle\r\n"));
        appendBytes(bytes.mid(250000));
        appendText(QStringLiteral("NEEDLE\r\n"));
    }
};

struct Case {
    const char* needle;
    Qt::CaseSensitivity cs;
};
const Case kCases[] = {
    {"00 00", Qt::CaseSensitive},    {"00 00 00", Qt::CaseSensitive}, {"needle", Qt::CaseSensitive},
    {"needle", Qt::CaseInsensitive}, {"ab c", Qt::CaseInsensitive},   {"AB C", Qt::CaseSensitive},
    {"zz zz", Qt::CaseInsensitive},
};

// Positions worth seeking from: the ends, the checkpoints and around them, inside the runs of
// zeros at odd places, and some at random.
std::vector<qsizetype> seekPositions(qsizetype size) {
    std::vector<qsizetype> at = {0,      1,      2,      3,        4,      5,      262143,
                                 262144, 262145, 262146, 261000,   270000, 524287, 524288,
                                 524290, 600034, 600100, size - 1, size};
    std::mt19937 rng(7);
    std::uniform_int_distribution<qsizetype> pos(0, size);
    for (int i = 0; i < 20; ++i)
        at.push_back(pos(rng));
    return at;
}

class PaneSearchTest : public ::testing::Test {
protected:
    Capture capture;
    PaneSearch search{capture.text};

    PaneSearch::Numbered seekAndWait(qsizetype from, bool forward) {
        search.seek(from, forward);
        search.step(0);
        EXPECT_FALSE(search.isSeeking());
        return search.takeFound().value_or(PaneSearch::Numbered{-2, -2});
    }
};

// Counting a piece at a time, with text arriving while it runs, ends at the plain count, and
// counts what arrives afterwards as it comes.
TEST_F(PaneSearchTest, CountsInStepsAsAPlainCountDoes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.needle);
        search.start(QString::fromLatin1(c.needle), c.cs);
        EXPECT_TRUE(search.isBusy());
        search.step(1); // one piece
        EXPECT_FALSE(search.isCounted());
        EXPECT_GT(search.countedShare(), 0.0);
        EXPECT_LT(search.countedShare(), 0.5);
        // Arriving while counting runs: counted once.
        capture.appendBytes(QString(5, QChar(0)) + QStringLiteral("\xAB\x0C"));
        capture.appendText(QStringLiteral("needle"));
        search.appended();
        search.step(0);
        EXPECT_TRUE(search.isCounted());
        EXPECT_FALSE(search.isBusy());
        const QString needle = QString::fromLatin1(c.needle);
        EXPECT_EQ(search.count(), qsizetype(chainOf(capture.plain, needle, c.cs).size()));
        // A short tail is counted as it arrives; a long one in steps.
        capture.appendBytes(QStringView(u"\0\0\xAB\xC0", 4).toString());
        search.appended();
        EXPECT_FALSE(search.isBusy());
        EXPECT_EQ(search.count(), qsizetype(chainOf(capture.plain, needle, c.cs).size()));
        capture.appendBytes(QString(400000, QChar(0)) + QStringLiteral("\xAB\xC0"));
        capture.appendText(QStringLiteral("NEEDLE"));
        search.appended();
        ASSERT_TRUE(search.isBusy());
        search.step(0);
        EXPECT_EQ(search.count(), qsizetype(chainOf(capture.plain, needle, c.cs).size()));
    }
}

// Once counted, every seek gives the match a plain count numbers, with its number: where the
// chain of overlapping matches runs over a checkpoint too.
TEST_F(PaneSearchTest, SeeksInCountedTextGiveTheCountedMatchAndItsNumber) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.needle);
        const QString needle = QString::fromLatin1(c.needle);
        const std::vector<qsizetype> chain = chainOf(capture.plain, needle, c.cs);
        search.start(needle, c.cs);
        search.step(0);
        for (const qsizetype from : seekPositions(capture.plain.size()))
            for (const bool forward : {true, false})
                ASSERT_EQ(seekAndWait(from, forward), nearestOf(chain, from, forward))
                    << from << (forward ? " forward" : " back");
    }
}

// Ahead of the count a seek takes the nearest match as it finds it, without a number; once
// counting passes it, settle() numbers it, or gives the counted match it overlaps.
TEST_F(PaneSearchTest, SeeksAheadOfTheCountAnswerAtOnceAndAreNumberedLater) {
    for (const Case& c : kCases)
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.needle << (forward ? " forward" : " back"));
            const QString needle = QString::fromLatin1(c.needle);
            const qsizetype n = needle.size();
            const std::vector<qsizetype> chain = chainOf(capture.plain, needle, c.cs);
            search.start(needle, c.cs);
            std::vector<qsizetype> unnumbered;
            for (const qsizetype from : seekPositions(capture.plain.size())) {
                search.seek(from, forward);
                while (search.isSeeking())
                    search.step(1);
                const auto found = search.takeFound();
                ASSERT_TRUE(found.has_value());
                const qsizetype p = found->first;
                if (p < 0 || found->second != 0) { // where counted, or round the end forward
                    EXPECT_EQ(*found, nearestOf(chain, from, forward)) << from;
                    continue;
                }
                // Any match nearest `from`; round the end (backward), the last of all.
                qsizetype plain = forward    ? capture.plain.indexOf(needle, from, c.cs)
                                  : from > 0 ? capture.plain.lastIndexOf(needle, from - 1, c.cs)
                                             : -1;
                if (plain < 0 && !forward)
                    plain = capture.plain.lastIndexOf(needle, -1, c.cs);
                ASSERT_EQ(p, plain) << from;
                EXPECT_FALSE(search.settle(p).has_value()) << "not counted yet at " << p;
                unnumbered.push_back(p);
            }
            search.step(0);
            for (const qsizetype p : unnumbered) {
                const auto settled = search.settle(p);
                ASSERT_TRUE(settled.has_value());
                const auto [start, number] = *settled;
                ASSERT_GE(number, 1);
                ASSERT_LE(number, qsizetype(chain.size()));
                EXPECT_EQ(chain[size_t(number - 1)], start);
                EXPECT_TRUE(start == p || (start < p && p < start + n)) << start << " for " << p;
            }
        }
}

// A needle that is nowhere: one round of the seek proves it, so counting has nothing left.
TEST_F(PaneSearchTest, AFailedSeekLeavesNothingToCount) {
    for (const bool forward : {true, false}) {
        search.start(u"xyzzy", Qt::CaseInsensitive);
        EXPECT_EQ(seekAndWait(600000, forward), (PaneSearch::Numbered{-1, 0}));
        EXPECT_TRUE(search.isCounted());
        EXPECT_FALSE(search.isBusy());
        EXPECT_EQ(search.count(), 0);
    }
    // Cancelled, the count stays where it got to, also as text arrives.
    search.start(u"00", Qt::CaseSensitive);
    search.step(1);
    const qsizetype counted = search.count();
    search.cancel();
    EXPECT_FALSE(search.isBusy());
    capture.appendBytes(QString(2, QChar(0)));
    search.appended();
    search.step(0);
    EXPECT_EQ(search.count(), counted);
    EXPECT_TRUE(search.isCancelled());
}

} // namespace
