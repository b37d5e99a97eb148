/*
 * Tests TNewVer, the frameless popup that announces a new version: where it opens, its
 * self-closing timer, which URL its link opens, the close button, translated captions, dragging
 * and label sizes. The fixture builds each popup with fixed content and an openUrl hook that only
 * records URLs, then stops the start timer and calls its slot by hand so the popup is visible at
 * once. Close-timer ticks and mouse events are delivered directly instead of waiting on real time.
 * TearDown clears the active language so a translation set in one test does not carry into the
 * next.
 */
#include "i18n/translate.h"
#include "services/tnewver.h"
#include "support/qtprinters.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TNewVerTest : public ::testing::Test {
protected:
    void TearDown() override { setActiveLanguage({}); }

    std::unique_ptr<TNewVer> create(const QString& downloadUrl = "https://127.0.0.1:9/dl") {
        NewVerContent content;
        content.productName = "Brevane";
        content.newVersion = "2.1";
        content.downloadUrl = downloadUrl;
        content.homePage = QUrl("https://127.0.0.1:9/");
        content.openUrl = [this](const QUrl& url) { opened << url; };
        auto popup = std::make_unique<TNewVer>(std::move(content), &owner);
        // Stopping the timer before the manual call leaves that one call as the only way the popup
        // is shown.
        popup->TimerStart->stop();
        popup->TimerStartTimer(); // shown now, not after the first event loop pass
        return popup;
    }
    // Maps the global point into the target's coordinates and sends the event synchronously; press
    // and move report the left button held and a release reports none, as in a real drag.
    static void press(QWidget* on, QEvent::Type type, const QPoint& global) {
        QMouseEvent event(type, on->mapFromGlobal(global), global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(on, &event);
    }

    QWidget owner;
    QList<QUrl> opened;
};

TEST_F(TNewVerTest, OpensInTheTopRightCornerFivePixelsIn) {
    auto popup = create();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_GE(popup->width(), 320);
    EXPECT_GE(popup->height(), 68);
    const QRect screen = popup->screen()->availableGeometry();
    // The right edge sits 5 pixels left of the screen's available right edge and the top 5 pixels
    // below its available top.
    EXPECT_EQ(popup->frameGeometry().right(), screen.right() - 5);
    EXPECT_EQ(popup->frameGeometry().top(), screen.top() + 5);
}

// Ten ticks leave the popup open and the timer running; the eleventh stops the timer, and qWaitFor
// lets the close go through the event loop.
TEST_F(TNewVerTest, ClosesItselfOnTheEleventhTick) {
    auto popup = create();
    for (int tick = 1; tick <= 10; ++tick)
        popup->TimerCloseTimer();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->TimerClose->isActive());
    popup->TimerCloseTimer();
    EXPECT_FALSE(popup->TimerClose->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }, 2000));
}

TEST_F(TNewVerTest, LinkOpensTheDownloadPageOrTheHomePageAndCloses) {
    struct Case {
        QString downloadUrl;
        QUrl expected;
    };
    // Only a web page named by the reply is opened; anything else gives the home page.
    const Case cases[] = {
        {"https://127.0.0.1:9/dl", QUrl("https://127.0.0.1:9/dl")},
        {"HTTP://127.0.0.1:9/dl?v=2.1", QUrl("http://127.0.0.1:9/dl?v=2.1")},
        {"", QUrl("https://127.0.0.1:9/")},
        {"file:///etc/passwd", QUrl("https://127.0.0.1:9/")},
        {"x-scheme-handler:run", QUrl("https://127.0.0.1:9/")},
        {"javascript:alert(1)", QUrl("https://127.0.0.1:9/")},
        {"/download/", QUrl("https://127.0.0.1:9/")},
        {"https://", QUrl("https://127.0.0.1:9/")},
        // User information before the host can hide the real host.
        {"http://user:pw@127.0.0.1:9/dl", QUrl("https://127.0.0.1:9/")},
        {"https://127.0.0.1:9@example.org/dl", QUrl("https://127.0.0.1:9/")},
        {"http://user@127.0.0.1:9/dl", QUrl("https://127.0.0.1:9/")},
        {"http://:@127.0.0.1:9/dl", QUrl("https://127.0.0.1:9/")},
        {"http://@127.0.0.1:9/dl", QUrl("https://127.0.0.1:9/")},
        {"https://a%40b@127.0.0.1:9/dl", QUrl("https://127.0.0.1:9/")},
        // An "@" after the host is part of the path or query: no user.
        {"https://127.0.0.1:9/dl/@2.1?by=a@b", QUrl("https://127.0.0.1:9/dl/@2.1?by=a@b")}};
    // A fresh popup for each case, since a click closes it; `opened` is cleared so the size check
    // counts only this click.
    for (const Case& c : cases) {
        opened.clear();
        auto popup = create(c.downloadUrl);
        QTest::mouseClick(popup->Label2, Qt::LeftButton);
        // The message names the download text, since the loop would otherwise hide which case
        // failed.
        ASSERT_EQ(opened.size(), 1) << c.downloadUrl.toStdString();
        EXPECT_EQ(opened[0], c.expected);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }, 2000));
    }
}

TEST_F(TNewVerTest, CloseButtonClosesWithoutOpeningAnything) {
    auto popup = create();
    // Button1 closes the popup, and `opened` has to stay empty.
    QTest::mouseClick(popup->Button1, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }, 2000));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(TNewVerTest, CaptionsAreTranslated) {
    {
        auto popup = create();
        // With no language set the English keys show unchanged, and the product name and version
        // follow the link phrase.
        EXPECT_EQ(popup->Label1->text(), "UPDATE AVAILABLE");
        EXPECT_EQ(popup->Label2->text(), "Click to download Brevane 2.1");
        EXPECT_TRUE(popup->Label1->font().bold());
        EXPECT_TRUE(popup->Label2->font().underline());
        EXPECT_EQ(popup->Label2->cursor().shape(), Qt::PointingHandCursor);
    }
    // Each entry maps a {key} to its text; only the phrase is translated, and the name and version
    // are appended to it as they are.
    setActiveLanguage({"/l/Deutsch.lang.txt",
                       {"{UPDATE AVAILABLE}AKTUALISIERUNG VERFÜGBAR",
                        "{Click to download}Zum Herunterladen klicken"}});
    auto popup = create();
    EXPECT_EQ(popup->Label1->text(), "AKTUALISIERUNG VERFÜGBAR");
    EXPECT_EQ(popup->Label2->text(), "Zum Herunterladen klicken Brevane 2.1");
}

// The body drags the window; the link does not.
TEST_F(TNewVerTest, DraggingTheBodyMovesTheWindowButTheLinkDoesNot) {
    auto popup = create();
    const QPoint start = popup->pos();
    // Press at 5,5 in Label1, then move by -40,30 and -60,50: the window ends at start plus
    // -60,50, the offset from the press point and not the sum of the two steps.
    const QPoint from = popup->Label1->mapToGlobal(QPoint(5, 5));
    press(popup->Label1, QEvent::MouseButtonPress, from);
    press(popup->Label1, QEvent::MouseMove, from + QPoint(-40, 30));
    press(popup->Label1, QEvent::MouseMove, from + QPoint(-60, 50));
    press(popup->Label1, QEvent::MouseButtonRelease, from + QPoint(-60, 50));
    EXPECT_EQ(popup->pos(), start + QPoint(-60, 50));

    // The same gesture on the link leaves the window where the first drag put it.
    const QPoint onLink = popup->Label2->mapToGlobal(QPoint(5, 5));
    press(popup->Label2, QEvent::MouseButtonPress, onLink);
    press(popup->Label2, QEvent::MouseMove, onLink + QPoint(30, 30));
    EXPECT_EQ(popup->pos(), start + QPoint(-60, 50));
}

// Nothing is clipped: each label gets at least the room its text needs.
TEST_F(TNewVerTest, LabelsHoldTheirText) {
    // A much longer link phrase checks that the label's size follows its text and not a fixed
    // width.
    setActiveLanguage({"/l/Deutsch.lang.txt",
                       {"{Click to download}Klicken Sie hier, um die neue Version "
                        "herunterzuladen"}});
    auto popup = create();
    for (QLabel* label : {popup->Label1, popup->Label2}) {
        // Word-wrapped labels report a heightForWidth; other labels give -1, so the size hint's
        // height is used as the minimum instead.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()) > 0
                                       ? label->heightForWidth(label->width())
                                       : label->sizeHint().height())
            << label->objectName().toStdString();
        // The label's rectangle, moved into popup coordinates through its parent, has to lie fully
        // inside the popup.
        EXPECT_TRUE(popup->rect().contains(
            label->geometry().translated(label->parentWidget()->mapTo(popup.get(), QPoint()))));
    }
}

} // namespace
