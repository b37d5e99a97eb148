/*
 * Drives the form's update check end to end against local test servers. Each test sets the host
 * that the form's environment will carry, builds the form, then calls the checker timer's slot by
 * hand in place of the event loop. The fixture records every URL the form asks to open instead of
 * launching it, so the pop-up's download link and the help item can be compared. tickUntilFinished
 * stands in for the running timer, and store() opens the settings folder derived from the start-up
 * values, so tests can preset or read the stored switch and count.
 */
#include "../services/testservers.h"
#include "app/startupvalues.h"
#include "services/checkerstore.h"
#include "services/servicefields.h"
#include "services/servicepost.h"
#include "services/tnewver.h"
#include "support/appformfixture.h"

#include <QAction>
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

class UpdateCheckWiringTest : public AppFormFixture {
protected:
    AppEnvironment environment() {
        AppEnvironment env = AppFormFixture::environment();
        env.webHost = host;
        // Records the URL and reports success, so the form goes on as if a browser had opened it.
        env.openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        return env;
    }
    TAppForm& create() {
        // Replaces any earlier form, so a test may call this more than once; host must be set
        // first, since environment() copies it here.
        form = std::make_unique<TAppForm>(environment());
        form->FormCreate();
        return *form;
    }
    // Ticks the check's timer until it stops, as the running timer would, within a bound.
    bool tickUntilFinished(std::chrono::milliseconds limit = 15s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // The form stopping its own timer is taken as the check having ended; returning false
        // means it still ran at the limit.
        while (form->TimerChecker->isActive()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(10ms);
            form->TimerCheckerTimer();
        }
        return true;
    }
    CheckerStore store() const {
        const StartupValues& values = startupValues();
        // Same folder as the form's: the fixture's config home with the company name and main
        // caption from the start-up values.
        CheckerStore s(CheckerStore::folderFor(configHome, values.CompanyName, values.MainCaption));
        EXPECT_TRUE(s.open().ok);
        return s;
    }

    QString host;
    QList<QUrl> opened;
};

TEST_F(UpdateCheckWiringTest, ChecksOnceAfterTheFirstTickAndShowsThePopUp) {
    FormServer server;
    ASSERT_TRUE(server.isRunning());
    // A reply naming version 9.9 and a download URL, which the form should turn into the pop-up.
    server.answerWith({200, "<version>9.9</version>\n<url>http://127.0.0.1/dl</url>\n\n"
                            "<result>1</result>\n"});
    host = server.host();
    TAppForm& window = create();
    // Right after creation the timer ticks every second, and the notifications item is shown but
    // disabled until the check ends.
    EXPECT_TRUE(window.TimerChecker->isActive());
    EXPECT_EQ(window.TimerChecker->interval(), 1000);
    EXPECT_TRUE(window.UpdateNotifications1->isVisible());
    EXPECT_TRUE(window.UpdateNotificationsBar->isVisible());
    EXPECT_FALSE(window.UpdateNotifications1->isEnabled());

    window.TimerCheckerTimer(); // the first tick starts the check and returns
    EXPECT_TRUE(window.TimerChecker->isActive());
    ASSERT_TRUE(tickUntilFinished());
    window.TimerCheckerTimer(); // a late tick starts nothing more

    const auto requests = server.requests();
    // Exactly one request, although the timer ticked many times and once more after the check
    // finished.
    ASSERT_EQ(requests.size(), 1u);
    const StartupValues& values = startupValues();
    QStringList expected{"cmd=check"};
    // The expected body is cmd=check, then the common identity fields for this caption and
    // version, then howmany=1, form-encoded in that order.
    expected += commonFields(currentServiceIdentity(values.MainCaption, values.ShortVersion));
    expected += "howmany=1";
    EXPECT_EQ(requests[0].body, encodeFormFields(expected));

    EXPECT_TRUE(window.UpdateNotifications1->isEnabled());
    EXPECT_TRUE(window.UpdateNotifications1->isChecked());
    ASSERT_NE(window.NewVer, nullptr);
    // The label joins the product name with the reply's version; clicking it must open the reply's
    // URL through the recording opener.
    EXPECT_EQ(window.NewVer->Label2->text(), "Click to download " + values.ProductName + " 9.9");
    window.NewVer->Label2Click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("http://127.0.0.1/dl")});
}

// A host that answers a good reply followed by more than the check reads (megabytes, or
// without end) gets a failed check: no pop-up, at once rather than after the time-out, and the
// program does not take in what the host sends.
TEST_F(UpdateCheckWiringTest, AReplyTooLongIsAFailedCheckWithoutAPopUp) {
    const QByteArray head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n"
        "<version>9.9</version>\n<url>http://127.0.0.1/dl</url>\n\n"
        "<result>1</result>\n";
    QByteArray lines;
    // A block of exactly 64 KiB: 1024 lines, each 63 x's and a newline.
    while (lines.size() < 64 * 1024)
        lines += QByteArray(63, 'x') + '\n';
    // Two rounds: 8 MiB more (8 shifted left by 20), and -1, which the trace labels as without
    // end.
    for (const qint64 more : {qint64(8) << 20, qint64(-1)}) {
        SCOPED_TRACE(more < 0 ? "without end" : "8 MiB");
        FloodServer flood(head, lines, more);
        ASSERT_TRUE(flood.isRunning());
        host = flood.host();
        TAppForm& window = create();
        window.TimerCheckerTimer();
        // The check's time-out is 10 s; a check that read on would still be running.
        ASSERT_TRUE(tickUntilFinished(6s));
        EXPECT_TRUE(window.UpdateNotifications1->isEnabled());
        EXPECT_EQ(window.NewVer, nullptr);
        EXPECT_TRUE(opened.isEmpty());
        // Waits up to about 2 s (200 × 10 ms) for the server to count its answer.
        for (int i = 0; i < 200 && flood.answered() == 0; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(flood.answered(), 1);
        // Under 64 MiB sent even in the endless round.
        EXPECT_LT(flood.bytesSent(), qint64(64) << 20);
        // Destroys this round's form while its server still exists, before the next round creates
        // another.
        form.reset();
    }
}

TEST_F(UpdateCheckWiringTest, WithoutAHostNoRequestAndTheSwitchStillWorks) {
    // An empty host: the check still runs to its end and is still counted in the store.
    host = "";
    TAppForm& window = create();
    window.TimerCheckerTimer();
    ASSERT_TRUE(tickUntilFinished(3s));
    EXPECT_EQ(window.NewVer, nullptr);
    EXPECT_EQ(store().readNumber("HowMany", 0), 1);

    ASSERT_TRUE(window.UpdateNotifications1->isEnabled());
    // Each trigger flips the checked state and writes it to ShowUpdate as "0" or "1".
    window.UpdateNotifications1->trigger();
    EXPECT_FALSE(window.UpdateNotifications1->isChecked());
    EXPECT_EQ(store().readString("ShowUpdate"), "0");
    window.UpdateNotifications1->trigger();
    EXPECT_TRUE(window.UpdateNotifications1->isChecked());
    EXPECT_EQ(store().readString("ShowUpdate"), "1");
}

TEST_F(UpdateCheckWiringTest, StoredSwitchOffMakesNoRequestAndUnticksTheItem) {
    FormServer server;
    ASSERT_TRUE(server.isRunning());
    host = server.host();
    TAppForm& window = create(); // the store's place follows from the start-up values
    // Written after create but before the first tick, so the switch is off by the time the check
    // starts.
    ASSERT_TRUE(store().writeString("ShowUpdate", "0").ok);
    window.TimerCheckerTimer();
    ASSERT_TRUE(tickUntilFinished());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(window.UpdateNotifications1->isEnabled());
    EXPECT_FALSE(window.UpdateNotifications1->isChecked());
}

TEST_F(UpdateCheckWiringTest, ClosingWhileTheRequestHangsDoesNotWait) {
    SilentListener silent;
    // The check's request goes to this listener's port.
    host = QString("127.0.0.1:%1").arg(silent.port());
    TAppForm& window = create();
    window.TimerCheckerTimer();
    std::this_thread::sleep_for(200ms); // the check now waits on the listener
    window.TimerCheckerTimer();
    EXPECT_TRUE(window.TimerChecker->isActive());
    const auto before = std::chrono::steady_clock::now();
    // Destroying the form while the check still waits must return within a second rather than wait
    // out the request.
    form.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

TEST_F(UpdateCheckWiringTest, OnlineHelpOpensTheHostsPageOrTheBundledOne) {
    host = "127.0.0.1:8080";
    create().Help2Click();
    // The product name in lower case with spaces turned to hyphens; for example "My App" gives
    // "my-app".
    const QString page = startupValues().ProductName.toLower().replace(' ', '-');
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl("http://127.0.0.1:8080/help/" + page + "/"));

    opened.clear();
    host = "";
    // Without a host, the help item opens a local file ending in help/index.html instead.
    create().Help2->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_TRUE(opened[0].path().endsWith("/help/index.html"))
        << opened[0].toString().toStdString();
}

} // namespace
