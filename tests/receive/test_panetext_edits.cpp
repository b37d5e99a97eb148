// The read pane's text beyond plain appends: the exact record of received bytes, dump rows,
// attributes, and the changes of the last line that terminal rendering makes.

#include "receive/bytecodecs.h"
#include "receive/panetext.h"
#include "support/qtprinters.h"
#include "support/randombytes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

QString all(const PaneText& text) {
    return text.mid(0, text.size());
}

// A dump written out independently: rows of 16 values (8 in BIN), an 8-digit hex offset, the
// values aligned right, and the printable ASCII characters ('.' for the others).
QString referenceDump(QStringView bytes, qsizetype offset, ReadView view) {
    // Bin rows hold 8 values because each takes nine characters; the other views hold 16.
    const int perRow = view == ReadView::Bin ? 8 : 16;
    const auto value = [&](int b) {
        switch (view) {
        case ReadView::Hex:
            return QString::number(b, 16).toUpper().rightJustified(2, u'0') + u' ';
        case ReadView::Dec:
            return QString::number(b).rightJustified(3) + u' ';
        case ReadView::Oct:
            // For 10 the views give "0A ", " 10 ", " 12 " and "00001010 "; octal is padded to two
            // zeros, then to three places, so 255 gives "377 ".
            return QString::number(b, 8).rightJustified(2, u'0').rightJustified(3) + u' ';
        default:
            return QString::number(b, 2).rightJustified(8, u'0') + u' ';
        }
    };
    // Every value of one view has the same width, so value(0) fixes the blank padding for missing
    // values in a short last row.
    const qsizetype width = value(0).size();
    QString out;
    for (qsizetype row = 0; row < bytes.size(); row += perRow) {
        // The offset is eight uppercase hex digits: with offset 3, the second row starts with
        // "00000013  ".
        out += QString::number(offset + row, 16).toUpper().rightJustified(8, u'0') +
               QStringLiteral("  ");
        QString chars;
        for (qsizetype i = row; i < row + perRow; ++i) {
            // Missing values are replaced by blanks so the character column of a short last row
            // lines up with the full rows.
            if (i >= bytes.size()) {
                out += QString(width, u' ');
                continue;
            }
            const int b = bytes[i].unicode();
            out += value(b);
            chars += b >= 0x20 && b < 0x7F ? QChar(b) : QChar(u'.');
        }
        out += u' ' + chars + u'\n';
    }
    return out;
}

} // namespace

TEST(PaneTextRecord, KeepsEveryByteReceivedWhateverIsShown) {
    std::mt19937 rng(11);
    PaneText text;
    QByteArray expected;
    const ReadView views[] = {ReadView::Ascii, ReadView::Hex, ReadView::Dec, ReadView::Oct,
                              ReadView::Bin};
    // Enough to cross the record's 1 MiB chunks several times, in uneven pieces, shown in every
    // view and way, with text of its own (stamps) in between that the record never holds.
    for (int i = 0; expected.size() < (3 << 20) + 12345; ++i) {
        // Pieces of 1 to 200000 bytes keep the record's chunk edges at uneven places inside an
        // append.
        const QString bytes = randomBytes(1 + qsizetype(rng() % 200000), rng);
        const ReadView view = views[i % 5];
        switch (i % 3) {
        case 0:
            text.appendBytes(bytes, view);
            break;
        case 1:
            // showRecorded takes the position returned by recordBytes and the byte count; the last
            // argument, per the dump test, draws dump rows, here for every view but Ascii.
            text.showRecorded(text.recordBytes(bytes), bytes.size(), view, view != ReadView::Ascii);
            break;
        default:
            text.recordBytes(bytes); // received but not shown (consumed by rendering)
            text.appendText(QStringLiteral("[12:00:00.000] \u20AC"));
        }
        expected += bytes.toLatin1();
    }
    ASSERT_EQ(text.recordSize(), expected.size());
    EXPECT_TRUE(text.record(0, text.recordSize()) == expected);
    const qsizetype edge = qsizetype(1) << 20;
    // The range edge-5..edge+5 straddles the first 1 MiB chunk boundary.
    EXPECT_TRUE(text.record(edge - 5, edge + 5) == expected.mid(edge - 5, 10));
    text.clear();
    EXPECT_EQ(text.recordSize(), 0);
}

TEST(PaneTextDump, RowsMatchAReferenceInAnyChunking) {
    std::mt19937 rng(5);
    for (ReadView view : {ReadView::Hex, ReadView::Dec, ReadView::Oct, ReadView::Bin}) {
        // The sizes sit around one row of 16 and around 4096, including the empty dump.
        for (qsizetype total : {0, 1, 15, 16, 17, 40, 4095, 4096, 4097, 9000}) {
            SCOPED_TRACE(
                QStringLiteral("view %1, %2 bytes").arg(int(view)).arg(total).toStdString());
            const QString bytes = randomBytes(total, rng);
            PaneText text;
            text.appendText(QStringLiteral("before\r\n"));
            // These three recorded but unshown bytes put the dump's first offset at 3, as
            // referenceDump(bytes, 3, view) expects.
            text.recordBytes(QStringLiteral("xyz")); // the offsets count from the record's start
            qsizetype at = 0;
            QString previous = all(text);
            while (at < total) {
                const qsizetype n = std::min<qsizetype>(total - at, 1 + rng() % 40);
                const qsizetype raw = text.recordBytes(QStringView(bytes).sliced(at, n));
                // changed is how much of the old text stays as it was; only the part after it, the
                // last row, may be redrawn.
                const qsizetype changed = text.showRecorded(raw, n, view, true);
                const QString now = all(text);
                // Only the last row, drawn longer, changes; what came before stays.
                ASSERT_LE(changed, previous.size());
                ASSERT_TRUE(now.first(changed) == previous.first(changed));
                previous = now;
                at += n;
            }
            // The whole dump must equal the reference no matter how the bytes were cut into pieces
            // of 1 to 40.
            ASSERT_TRUE(all(text) == QStringLiteral("before\r\n") + referenceDump(bytes, 3, view));
            for (qsizetype i = 0; i < text.size(); i += 7)
                ASSERT_EQ(text.at(i), previous[i].unicode()) << i;
        }
    }
}

TEST(PaneTextEdits, OverwriteAndTruncateReadBackLikeAString) {
    std::mt19937 rng(9);
    const TextAttr red{TextAttr::indexed(1), TextAttr::kDefaultColor, TextAttr::Bold};
    const TextAttr blue{TextAttr::rgb(0, 0, 255), TextAttr::indexed(3), 0};
    const TextAttr attrs[] = {TextAttr{}, red, blue};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        PaneText text;
        QString plain;
        std::vector<TextAttr> plainAttrs;
        const auto put = [&](qsizetype pos, const QString& s, TextAttr attr) {
            // Writes s at pos as an overwrite that may run past the end: with plain "abcd", put(2,
            // "xyz") gives "abxyz".
            plain = plain.first(pos) + s + plain.sliced(std::min(plain.size(), pos + s.size()));
            // The attributes grow to the new length and take attr for each character written.
            plainAttrs.resize(size_t(std::max(plain.size(), pos + s.size())));
            for (qsizetype i = 0; i < s.size(); ++i)
                plainAttrs[size_t(pos + i)] = attr;
        };
        for (int op = 0; op < 300; ++op) {
            const TextAttr attr = attrs[rng() % 3];
            const qsizetype n = 1 + qsizetype(rng() % 12);
            // Draws 0 and 1 append, 2 truncates, and 3 and 4 overwrite. Draw 4 also starts s with
            // a wide character and records nothing, so raw stays -1.
            const int what = int(rng() % 5);
            // Received bytes referred to, or text of its own, wide or narrow.
            QString s = randomBytes(n, rng);
            qsizetype raw = -1;
            if (what == 4)
                s[0] = QChar(0x4E2D);
            else
                raw = text.recordBytes(s);
            // An empty text is always appended to, since the modulo below needs a non-zero size.
            if (what <= 1 || plain.isEmpty()) {
                text.appendFrom(s, raw, attr);
                put(plain.size(), s, attr);
            } else if (what == 2) {
                const qsizetype pos = qsizetype(rng() % size_t(plain.size()));
                text.truncate(pos);
                plain.truncate(pos);
                plainAttrs.resize(size_t(pos));
            } else {
                // pos runs 0..size, and part is clipped to what remains: size 10, pos 8 and s of 5
                // give part of 2. raw is passed only when all of s fits.
                const qsizetype pos = qsizetype(rng() % size_t(plain.size() + 1));
                const QString part = s.first(std::min(s.size(), plain.size() - pos));
                text.overwrite(pos, part, part.size() == s.size() ? raw : -1, attr);
                put(pos, part, attr);
            }
            ASSERT_EQ(text.size(), plain.size());
        }
        ASSERT_TRUE(all(text) == plain);
        for (qsizetype i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(text.at(i), plain[i].unicode()) << i;
            ASSERT_TRUE(text.attrAt(i) == plainAttrs[size_t(i)]) << i;
            // attrRunEnd, capped at the text size, must lie past i and cover only characters with
            // the attribute at i.
            const qsizetype end = text.attrRunEnd(i, plain.size());
            ASSERT_GT(end, i);
            for (qsizetype j = i; j < end; ++j)
                ASSERT_TRUE(plainAttrs[size_t(j)] == plainAttrs[size_t(i)]) << i << " " << j;
        }
    }
}
