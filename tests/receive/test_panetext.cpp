/*
 * Checks PaneText against a plain QString built from the same appends. Mirror sends each append,
 * either own text or bytes rendered in a view, to both. fillMixed drives Mirror with random kinds
 * and sizes. The tests then compare the sizes, single characters and ranges read back. They also
 * check each view's rendering against ReadViewLine, memory use per received byte, and indexOf,
 * lastIndexOf and resumable count against QString's own search.
 */
#include "receive/bytecodecs.h"
#include "receive/panetext.h"
#include "receive/textmatcher.h"
#include "support/qtprinters.h"
#include "support/randombytes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Appends to a PaneText and to a plain string the same way, so the two can be compared.
struct Mirror {
    PaneText text;
    QString plain;

    void appendText(const QString& t) {
        text.appendText(t);
        plain += t;
    }
    void appendBytes(const QString& bytes, ReadView view) {
        text.appendBytes(bytes, view);
        // ReadViewLine gives the reference rendering that the store must reproduce for the same
        // bytes and view.
        plain += ReadViewLine(bytes, view);
    }
};

// Appends of every kind in a random order and random sizes, some of them long enough to cross
// the store's internal boundaries, some starting 16-bit text at an odd offset.
void fillMixed(Mirror& m, std::mt19937& rng, int appends) {
    const ReadView views[] = {ReadView::Ascii, ReadView::Hex, ReadView::Dec, ReadView::Oct,
                              ReadView::Bin};
    // pick serves twice: a 0 out of 0..7 (one in eight) makes the append large, and a second draw
    // chooses its kind.
    std::uniform_int_distribution<int> pick(0, 7);
    std::uniform_int_distribution<int> small(1, 300);
    std::uniform_int_distribution<int> large(4000, 70000);
    for (int i = 0; i < appends; ++i) {
        const qsizetype n = pick(rng) == 0 ? large(rng) : small(rng);
        const int what = pick(rng);
        // Draws 0 to 4 index the views directly, so five kinds in eight are received bytes shown
        // in one of the five views.
        if (what < 5) {
            m.appendBytes(randomBytes(n, rng), views[what]);
        } else if (what == 5) {
            m.appendText(QStringLiteral("[12:00:00.000] "));
        } else if (what == 6) {
            m.appendText(QString(n, QChar(0x20AC)) + QStringLiteral("x\u4E2D"));
        } else { // codes above 255 among bytes: kept as the renderer writes them
            QString odd = randomBytes(n, rng);
            odd[n / 2] = QChar(0x1234);
            // 1 + pick % 4 gives 1 to 4, so the odd code above 255 goes only to Hex, Dec, Oct or
            // Bin, never to Ascii.
            m.appendBytes(odd, views[1 + pick(rng) % 4]);
        }
    }
}

} // namespace

TEST(PaneText, ReadsBackExactlyWhatEachAppendRendersTo) {
    std::mt19937 rng(7);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Mirror m;
        fillMixed(m, rng, 60);
        // The sizes must agree before the full-range mid is compared; the random positions below
        // then lie in 0..size-1.
        ASSERT_EQ(m.text.size(), m.plain.size());
        ASSERT_TRUE(m.text.mid(0, m.text.size()) == m.plain);
        std::uniform_int_distribution<qsizetype> pos(0, m.plain.size() - 1);
        for (int i = 0; i < 2000; ++i) {
            const qsizetype at = pos(rng);
            ASSERT_EQ(m.text.at(at), m.plain[at].unicode()) << at;
        }
        for (int i = 0; i < 300; ++i) {
            qsizetype from = pos(rng), to = pos(rng);
            if (from > to)
                std::swap(from, to);
            // Starting the output with "<" checks that appendTo adds after existing content; a
            // draw with from == to checks an empty range.
            QString out = QStringLiteral("<");
            m.text.appendTo(out, from, to);
            ASSERT_TRUE(out == "<" + m.plain.mid(from, to - from)) << from << ".." << to;
        }
    }
}

TEST(PaneText, EachViewRendersLikeItsLineRenderer) {
    QString all;
    for (int b = 0; b < 256; ++b)
        all += QChar(b);
    for (ReadView view :
         {ReadView::Ascii, ReadView::Hex, ReadView::Dec, ReadView::Oct, ReadView::Bin}) {
        SCOPED_TRACE(int(view));
        PaneText text;
        text.appendBytes(all, view);
        // Three more bytes in the same view extend the run just written, so the expected text is
        // the two renderings joined.
        text.appendBytes(QStringView(all).first(3), view); // appended to the same run
        EXPECT_TRUE(text.mid(0, text.size()) ==
                    ReadViewLine(all, view) + ReadViewLine(QStringView(all).first(3), view));
    }
    PaneText text;
    text.appendBytes(QStringLiteral("A"), ReadView::Hex);
    text.appendText(QStringLiteral("\r\n"));
    text.appendBytes(QStringLiteral("A"), ReadView::Bin);
    // 'A' is 0x41, rendered "41 " in Hex and "01000001 " in Bin, each value followed by a space,
    // with the own text kept between the two.
    EXPECT_EQ(text.mid(0, text.size()), QStringLiteral("41 \r\n01000001 "));
    text.clear();
    EXPECT_EQ(text.size(), 0);
    // Once cleared, a range past the end reads back empty.
    EXPECT_TRUE(text.mid(0, 10).isEmpty());
}

TEST(PaneText, DigitViewsCostAboutOneBytePerByteReceived) {
    std::mt19937 rng(3);
    const QString bytes = randomBytes(4 << 20, rng);
    for (ReadView view : {ReadView::Hex, ReadView::Bin, ReadView::Dec, ReadView::Ascii}) {
        PaneText text;
        for (qsizetype at = 0; at < bytes.size(); at += 4096)
            text.appendBytes(QStringView(bytes).sliced(at, 4096), view);
        // 4 << 20 bytes in 1024 appends of 4096 must cost under 1.05 bytes each, under about 4.4
        // million bytes in all, even though Bin renders each byte as nine characters.
        EXPECT_LT(double(text.memoryUsed()) / double(bytes.size()), 1.05) << int(view);
    }
}

TEST(PaneText, SearchAgreesWithAPlainSearchAcrossEveryBoundary) {
    std::mt19937 rng(11);
    Mirror m;
    fillMixed(m, rng, 80);
    const QString& plain = m.plain;
    // Positions stop 40 short of the end, so a needle of up to 30 characters taken at any of them
    // fits.
    std::uniform_int_distribution<qsizetype> pos(0, plain.size() - 40);
    std::uniform_int_distribution<int> len(1, 30);
    // Needles taken from the text, some straddling the search's windows of 65536 starts.
    std::vector<qsizetype> at;
    for (int i = 0; i < 40; ++i)
        at.push_back(pos(rng));
    // w - 5 starts a needle five characters before each multiple of 65536, so any needle longer
    // than five spans a window edge.
    for (qsizetype w = 65536; w + 40 < plain.size(); w += 65536)
        at.push_back(w - 5);
    for (const qsizetype a : at) {
        const QString needle = plain.mid(a, len(rng));
        for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            const TextMatcher matcher(needle, cs);
            const qsizetype from = pos(rng);
            ASSERT_EQ(m.text.indexOf(matcher, from, plain.size()), plain.indexOf(needle, from, cs))
                << a;
            // The range 0..a+1 covers starts at or before a, like QString::lastIndexOf(needle, a);
            // the needle was cut from a, so a match exists.
            ASSERT_EQ(m.text.lastIndexOf(matcher, 0, a + 1),
                      plain.lastIndexOf(needle, a, cs)); // the last start at or before a
        }
    }
    // Counting without overlaps, and going on from where it stopped as text arrives.
    const QString needle = QStringLiteral("0 1");
    qsizetype expected = 0;
    // Stepping p by the needle's three characters skips overlapping matches, which count must
    // leave out too.
    for (qsizetype p = plain.indexOf(needle); p >= 0; p = plain.indexOf(needle, p + 3))
        ++expected;
    const TextMatcher matcher(needle, Qt::CaseSensitive);
    qsizetype resume = 0;
    EXPECT_EQ(m.text.count(matcher, 0, m.text.size(), &resume), expected);
    // The 'x' keeps the new characters from forming a match with earlier text, so exactly one new
    // match is expected, split over the two appends.
    m.appendText(QStringLiteral("x0"));
    m.appendText(QStringLiteral(" 1"));
    EXPECT_EQ(m.text.count(matcher, resume, m.text.size(), &resume), 1);
    // An empty needle finds nothing and gives -1, not 0.
    EXPECT_EQ(m.text.indexOf(TextMatcher(QString(), Qt::CaseSensitive), 0, m.text.size()), -1);
}
