// The read pane when its last line changes (terminal rendering) and when text has colours.

#include "receive/panetext.h"
#include "receive/readpane.h"
#include "support/qtprinters.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::pair<qsizetype, qsizetype>>;

// Runs any pending layout first so that visualLineCount and visualLine describe the whole current
// text, then collects every visual line's pair in order.
Lines layoutOf(ReadPane& pane) {
    pane.finishLayout();
    Lines lines;
    for (int i = 0; i < pane.visualLineCount(); ++i)
        lines.push_back(pane.visualLine(i));
    return lines;
}

// Each test gets one shown 320 by 200 pane; freshLayout builds a second pane of the same size, so
// the two layouts wrap at the same width and can be compared pair for pair.
class ReadPaneEdits : public ::testing::Test {
protected:
    void SetUp() override {
        pane.resize(320, 200);
        pane.show();
    }
    // A pane of the same size that gets the whole text in one append.
    Lines freshLayout(const QString& text) {
        ReadPane fresh;
        fresh.resize(pane.size());
        fresh.show();
        fresh.appendText(text);
        return layoutOf(fresh);
    }
    ReadPane pane;
};

} // namespace

TEST_F(ReadPaneEdits, ChangesOfTheLastLineLayOutAsIfAppendedWhole) {
    // A fixed seed makes every round repeat the same edits, so a failure can be reproduced.
    std::mt19937 rng(4);
    const QString words = QStringLiteral("flash 10% progress ====== done\tok ");
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        pane.clear();
        QString plain;
        for (int op = 0; op < 200; ++op) {
            // Mostly short pieces; now and then a line longer than the pane's internal blocks,
            // so a change reaches back into a block already closed.
            const qsizetype n = op % 60 == 59 ? 70000 : qsizetype(1 + rng() % 30);
            QString s;
            for (qsizetype i = 0; i < n; ++i)
                s += words[qsizetype(rng() % size_t(words.size()))];
            // About one piece in seven ends its line with a CRLF pair.
            if (rng() % 7 == 0)
                s += QStringLiteral("\r\n");
            // Values 0 and 1 append, 2 truncates and 3 overwrites; an empty mirror always appends,
            // since rng() % plain.size() would divide by zero.
            const int what = int(rng() % 4);
            // The callback returns the first position its edit touched: the old end for an append,
            // pos for a truncate or overwrite.
            pane.editText([&](PaneText& text) -> qsizetype {
                if (what <= 1 || plain.isEmpty()) {
                    const qsizetype from = text.size();
                    text.appendText(s);
                    plain += s;
                    return from;
                }
                const qsizetype pos = qsizetype(rng() % size_t(plain.size()));
                if (what == 2) {
                    text.truncate(pos);
                    plain.truncate(pos);
                } else {
                    // The piece is clipped to the text's end so the overwrite replaces characters
                    // in place and the mirror can copy it with replace: with 10 characters, pos 7
                    // and a 20-character s, only 3 are written.
                    const QString part = s.first(std::min(s.size(), plain.size() - pos));
                    text.overwrite(pos, part, -1, TextAttr{});
                    plain.replace(pos, part.size(), part);
                }
                return pos;
            });
        }
        ASSERT_TRUE(pane.toPlainText() == plain);
        // After 200 mixed edits the layout must equal that of a pane that received the final text
        // in one append.
        ASSERT_EQ(layoutOf(pane), freshLayout(plain));
        EXPECT_TRUE(pane.isFollowing());
        EXPECT_EQ(pane.cursorPosition(), plain.size());
    }
}

TEST_F(ReadPaneEdits, ASelectionHeldDuringARedrawStaysWithinTheText) {
    // "line one" and its CRLF take positions 0 to 9, so the selection 12 to 19 lies inside the
    // 20-character progress line.
    pane.appendText(QStringLiteral("line one\r\nflash: 10%"));
    pane.setSelection(12, 19);
    pane.editText([](PaneText& text) {
        // Cutting at 10 removes every selected character; the text becomes 12 characters long.
        text.truncate(10);
        text.appendText(QStringLiteral("ok"));
        return qsizetype(10);
    });
    EXPECT_TRUE(pane.toPlainText() == QStringLiteral("line one\r\nok"));
    // The selection is kept within the text: what it held was drawn again.
    EXPECT_LE(pane.cursorPosition(), pane.length());
    EXPECT_TRUE(pane.selectedText().isEmpty());
}

TEST_F(ReadPaneEdits, ColouredTextIsDrawnInItsColoursAndTheRestInThePanes) {
    const QColor red(200, 0, 0), blue(0, 0, 160), white(255, 255, 255);
    pane.setBackgroundColor(white);
    pane.setTextColor(Qt::black);
    // Index 1 resolves to red and anything else, here index 4, to blue; every lookup must come
    // with dark false.
    pane.setColorResolver([&](quint32 color, bool dark) {
        EXPECT_FALSE(dark);
        return color == TextAttr::indexed(1) ? red : blue;
    });
    // Letters take index 1 (red) and the background index 4 (blue).
    const TextAttr attr{TextAttr::indexed(1), TextAttr::indexed(4), 0};
    pane.editText([&](PaneText& text) {
        text.appendText(QStringLiteral("MMMM"), attr);
        // Appended without an attribute, so it must take the pane's own black on white.
        text.appendText(QStringLiteral("MMMM"));
        return qsizetype(0);
    });
    const QImage image = pane.viewport()->grab().toImage();
    // The x ranges below assume text starts 4 pixels in, so the first run spans 4 to 4+cell and
    // the second 4+cell to 4+2*cell.
    const qreal cell = pane.fontMetrics().horizontalAdvance(QStringLiteral("MMMM"));
    const int lineHeight = pane.fontMetrics().height();
    // The coloured run: its background blue, its letters red; the rest black on white.
    int redInk = 0, blackInk = 0;
    for (int y = 3; y < lineHeight; ++y) {
        // Every pixel inside the first run is either blue background or red ink, never white.
        for (int x = 5; x < int(4 + cell) - 1; ++x) {
            const QColor c = image.pixelColor(x, y);
            EXPECT_TRUE(c != white) << x << "," << y;
            redInk += c.red() > 120 && c.blue() < 120;
        }
        // Starting 2 pixels past the boundary keeps edge pixels of the coloured run out of the
        // grey check: with cell 40 this scans x 46 to 83.
        for (int x = int(4 + cell) + 2; x < int(4 + 2 * cell) - 1; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Black text on white: greys only.
            EXPECT_TRUE(std::abs(c.red() - c.blue()) < 40 && std::abs(c.red() - c.green()) < 40)
                << x << "," << y;
            blackInk += c.lightness() < 80;
        }
    }
    EXPECT_EQ(image.pixelColor(6, 3), blue);
    EXPECT_GT(redInk, 10);
    EXPECT_GT(blackInk, 10);
    // Twenty pixels past the second run is plain pane background.
    EXPECT_EQ(image.pixelColor(int(4 + 2 * cell) + 20, 3), white);
}

TEST_F(ReadPaneEdits, TheFindCountFollowsARedrawnLastLine) {
    // "ok" occurs three times: once on the first line and twice on the progress line.
    pane.appendText(QStringLiteral("ok 1\r\nflash: ok ok"));
    QTest::keyClick(&pane, Qt::Key_F, Qt::ControlModifier);
    auto* find = pane.findChild<QLineEdit*>("findText");
    ASSERT_NE(find, nullptr);
    QTest::keyClicks(find, "ok");
    // The count label is read only after searching has finished.
    pane.finishSearching();
    const auto count = [&] { return pane.findChild<QLabel*>("findCount")->text(); };
    EXPECT_TRUE(count().endsWith("of 3")) << count().toStdString();
    // The progress line is drawn again without its matches, then with one more than before.
    pane.editText([](PaneText& text) {
        // Keeping 6 characters leaves "ok 1" and its CRLF, so one match remains.
        text.truncate(6);
        text.appendText(QStringLiteral("flash: 55%"));
        return qsizetype(6);
    });
    pane.finishSearching();
    EXPECT_TRUE(count().endsWith("of 1")) << count().toStdString();
    pane.editText([](PaneText& text) {
        // Eleven characters from position 6 replace the whole 10-character progress line with four
        // matches, which with the first line's one gives 5.
        text.overwrite(6, QStringLiteral("ok ok ok ok"), -1, TextAttr{});
        return qsizetype(6);
    });
    pane.finishSearching();
    EXPECT_TRUE(count().endsWith("of 5")) << count().toStdString();
}
