/*
 * Drives TChecker through one full background check against a local form server and through its
 * edge cases: no web host, an owner destroyed while its post still blocks, and a store folder that
 * cannot be created. Each test builds a CheckerSetup from the fixture's temporary folder with a
 * fixed caption, version, date and locale, and hands TChecker a post callback. The test thread
 * then polls CheckFinished until the worker is done. Weak pointers to objects captured by the
 * callback show when the worker thread has let go of it.
 */
#include "services/checkerstore.h"
#include "services/servicefields.h"
#include "services/tchecker.h"
#include "services/webhost.h"
#include "support/qtprinters.h"
#include "testservers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits, boundedly, for `done`; true when it came.
template <typename Done> bool waitFor(Done done, std::chrono::milliseconds limit = 10s) {
    // The deadline is fixed once, so a done() that never turns true ends the loop after about
    // `limit` plus one 5 ms sleep.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class TCheckerTest : public ::testing::Test {
protected:
    // The caption and short version must match what the first test passes to
    // currentServiceIdentity, or the expected form body differs from the one sent.
    CheckerSetup setup(CheckPost post, bool haveWebHost = true) {
        CheckerSetup s;
        s.storeFolder = dir.path();
        s.mainCaption = "TARNICK - Brevane";
        s.shortVersion = "2.0";
        s.haveWebHost = haveWebHost;
        // The date and the C locale are pinned, so runs do not depend on the machine's clock or
        // locale.
        s.today = QDate(2025, 3, 1);
        s.localeName = "C";
        s.post = std::move(post);
        return s;
    }
    QTemporaryDir dir;
};

TEST_F(TCheckerTest, ChecksOnceAgainstTheServiceAndHandsOverTheOutcome) {
    FormServer server;
    ASSERT_TRUE(server.isRunning());
    // The reply holds a version and a URL, a blank line, then a result of 1; the test expects this
    // to give version 2.1, that URL and a wanted popup.
    server.answerWith({200, "<version>2.1</version>\r\n<url>http://127.0.0.1/dl</url>\r\n\r\n"
                            "<result>1</result>\r\n"});
    TChecker checker;
    EXPECT_FALSE(checker.CheckFinished());
    // The callback is the checker's only way to the network; `host` is captured by value so it
    // stays valid on the worker thread.
    checker.start(setup([host = server.host()](const QStringList& fields) {
        return postWithRetry(host, ServiceScript, fields, 5000, kUpdateCheckReplyLimit);
    }));
    ASSERT_TRUE(waitFor([&] { return checker.CheckFinished(); }));

    const CheckOutcome& outcome = checker.outcome();
    EXPECT_TRUE(outcome.requestMade);
    EXPECT_TRUE(outcome.UpdatePopupWanted);
    EXPECT_EQ(outcome.NewVersion, "2.1");
    EXPECT_EQ(outcome.DownloadURL, "http://127.0.0.1/dl");

    // Exactly one request, made of cmd=check, the common identity fields, then howmany=1 for the
    // first run counted in this fresh folder.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    QStringList expected{"cmd=check"};
    expected += commonFields(currentServiceIdentity("TARNICK - Brevane", "2.0"));
    expected += "howmany=1";
    EXPECT_EQ(requests[0].body, encodeFormFields(expected));
}

TEST_F(TCheckerTest, WithoutAWebHostFinishesAtOnceWithoutARequest) {
    // The counter is shared and atomic because the callback would run on the worker thread; zero
    // afterwards proves no post was made.
    auto posts = std::make_shared<std::atomic<int>>(0);
    TChecker checker;
    checker.start(setup(
        [posts](const QStringList&) {
            ++*posts;
            return PostResult{};
        },
        false));
    ASSERT_TRUE(waitFor([&] { return checker.CheckFinished(); }, 2s));
    EXPECT_EQ(*posts, 0);
    EXPECT_FALSE(checker.outcome().UpdatePopupWanted);
    // A store reopened on the same folder reads what the checker's run wrote there.
    CheckerStore store(dir.path());
    ASSERT_TRUE(store.open().ok);
    EXPECT_EQ(store.readNumber("HowMany", 0), 1); // the run is counted all the same
}

// The owner goes while the post still waits: its destruction does not wait, and the thread
// ends later on state of its own (the sanitizer would see a write to freed memory).
TEST_F(TCheckerTest, OwnerGoneWhilePostWaitsDropsTheResult) {
    // Holds the post inside the callback: `entered` says the worker got there, `released` lets it
    // return.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, released = false;
    };
    auto gate = std::make_shared<Gate>();
    // Only this weak pointer stays with the test, so its expiry shows that the callback's copy is
    // gone too.
    std::weak_ptr<Gate> threadHoldsGate = gate;
    {
        TChecker checker;
        checker.start(setup([gate](const QStringList&) {
            std::unique_lock lock(gate->mutex);
            gate->entered = true;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->released; });
            return PostResult{true, "<version>2.1</version>\n\n\n<result>1</result>", {}, false};
        }));
        std::unique_lock lock(gate->mutex);
        // Waiting for `entered` makes sure the worker is blocked in the post before the checker is
        // destroyed.
        ASSERT_TRUE(gate->changed.wait_for(lock, 5s, [&] { return gate->entered; }));
    } // `checker` goes here, its post still blocked
    {
        std::lock_guard lock(gate->mutex);
        gate->released = true;
    }
    gate->changed.notify_all();
    // Dropping the test's own reference leaves the callback's copy as the last owner.
    gate.reset();
    // The thread lets go of its post (and with it the gate) only once it is done.
    EXPECT_TRUE(waitFor([&] { return threadHoldsGate.expired(); }));
}

TEST_F(TCheckerTest, AStoreThatRefusesTheRunCounterNeverFinishes) {
    // A plain file named "file" means file/below cannot be a folder, so the store cannot be
    // opened.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> threadHoldsToken = token;
    TChecker checker;
    CheckerSetup s = setup([token](const QStringList&) { return PostResult{}; });
    s.storeFolder = dir.filePath("file/below");
    checker.start(std::move(s));
    token.reset();
    // The token expiring shows the worker ended; CheckFinished staying false shows that a store
    // failure ends the thread without marking the check done.
    ASSERT_TRUE(waitFor([&] { return threadHoldsToken.expired(); }));
    EXPECT_FALSE(checker.CheckFinished());
}

} // namespace
