#include "receive/trafficlogwriter.h"
#include "support/qtprinters.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using namespace std::chrono_literals;

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A disk that holds every append until it is opened, and records what reached it. Shared with
// the writer's thread, which may outlive the writer.
struct StalledDisk {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int arrived = 0;                               // appends that reached the disk, held or not
    TrafficLogError answer;                        // what every append returns
    QList<std::pair<QString, QByteArray>> appends; // kind (" raw" added) and bytes, in order

    void release() {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    QList<std::pair<QString, QByteArray>> written() {
        const std::lock_guard lock(mutex);
        return appends;
    }
    // Waits (boundedly) until `count` appends have reached the disk, held there or done.
    bool waitForArrivals(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return arrived >= count; });
    }
    bool waitForAppends(qsizetype count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return appends.size() >= count; });
    }
};

// A disk that opens, on the test's way out, whatever happened.
struct Disk {
    std::shared_ptr<StalledDisk> disk = std::make_shared<StalledDisk>();
    ~Disk() { disk->release(); }
    StalledDisk* operator->() const { return disk.get(); }

    TrafficLogWriter::AppendFunction append() const {
        return [disk = disk](const QString&, const QDate&, const QString& kind,
                             const QByteArray& utf8, TrafficLogFormat format) {
            std::unique_lock lock(disk->mutex);
            ++disk->arrived;
            disk->changed.notify_all();
            disk->changed.wait(lock, [&] { return disk->open; });
            disk->appends.append({format == TrafficLogFormat::Raw ? kind + " raw" : kind, utf8});
            disk->changed.notify_all();
            return disk->answer;
        };
    }
};

// The reports, as the window would receive them.
struct Reports {
    std::mutex mutex;
    QList<TrafficLogProblem> problems;

    TrafficLogWriter::ReportFunction function() {
        return [this](const TrafficLogProblem& problem) {
            const std::lock_guard lock(mutex);
            problems.append(problem);
        };
    }
    QList<TrafficLogProblem> taken() {
        const std::lock_guard lock(mutex);
        return problems;
    }
};

const QDate kDay(2026, 3, 1);

// A long stream in both directions and over midnight reaches the disk whole and in order.
TEST(TrafficLogWriter, AStreamArrivesWholeAndInOrderPerFile) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("logs");
    QByteArray expected[3]; // incoming today, outgoing today, incoming tomorrow
    {
        TrafficLogWriter writer({});
        for (int i = 0; i < 20000; ++i) {
            const int file = i % 7 == 0 ? 1 : i < 15000 ? 0 : 2;
            const QByteArray entry = QByteArray::number(i) + QByteArray(i % 13, 'x') + ';';
            EXPECT_TRUE(writer.enqueue(dir, file == 2 ? kDay.addDays(1) : kDay,
                                       file == 1 ? "outgoing" : "incoming", entry));
            expected[file] += entry;
        }
        ASSERT_TRUE(writer.waitIdle(QDeadlineTimer(60s)));
    }
    EXPECT_EQ(contents(trafficLogPath(dir, kDay, "incoming")), expected[0]);
    EXPECT_EQ(contents(trafficLogPath(dir, kDay, "outgoing")), expected[1]);
    EXPECT_EQ(contents(trafficLogPath(dir, kDay.addDays(1), "incoming")), expected[2]);
}

// While the disk holds one append, queuing goes on at once; what piled up meanwhile reaches
// the disk in order once it is free, consecutive entries for one file joined into one append.
TEST(TrafficLogWriter, AStalledDiskNeverHoldsQueuing) {
    Disk disk;
    TrafficLogWriter writer({.append = disk.append(), .report = {}});
    const std::pair<const char*, QByteArray> entries[] = {
        {"incoming", "A"},   {"incoming", "B"}, {"incoming", "C"},
        {"outgoing", "out"}, {"incoming", "D"}, {"incoming", "E"},
        {"outgoing", "1"},   {"outgoing", "2"}, {"incoming", "end"},
    };
    for (const auto& [kind, bytes] : entries) {
        EXPECT_TRUE(writer.enqueue("/logs", kDay, kind, bytes));
        if (bytes == "A") { // held at the disk before the others come
            ASSERT_TRUE(disk->waitForArrivals(1));
        }
    }
    EXPECT_FALSE(writer.waitIdle(QDeadlineTimer(20ms)));
    EXPECT_TRUE(disk->written().isEmpty());
    EXPECT_EQ(disk->arrived, 1);

    disk->release();
    ASSERT_TRUE(writer.waitIdle(QDeadlineTimer(10s)));
    const QList<std::pair<QString, QByteArray>> joined = {
        {"incoming", "A"},  {"incoming", "BC"}, {"outgoing", "out"},
        {"incoming", "DE"}, {"outgoing", "12"}, {"incoming", "end"},
    };
    EXPECT_EQ(disk->written(), joined);
}

// Raw and text entries of one kind go to different files, so they are never joined.
TEST(TrafficLogWriter, RawEntriesAreKeptApartFromText) {
    Disk disk;
    TrafficLogWriter writer({.append = disk.append(), .report = {}});
    EXPECT_TRUE(writer.enqueue("/logs", kDay, "incoming", "A"));
    ASSERT_TRUE(disk->waitForArrivals(1)); // held, so the rest piles up
    EXPECT_TRUE(writer.enqueue("/logs", kDay, "incoming", "B"));
    EXPECT_TRUE(writer.enqueue("/logs", kDay, "incoming", "r1", TrafficLogFormat::Raw));
    EXPECT_TRUE(writer.enqueue("/logs", kDay, "incoming", "r2", TrafficLogFormat::Raw));
    EXPECT_TRUE(writer.enqueue("/logs", kDay, "incoming", "C"));
    disk->release();
    ASSERT_TRUE(writer.waitIdle(QDeadlineTimer(10s)));
    const QList<std::pair<QString, QByteArray>> written = {
        {"incoming", "A"}, {"incoming", "B"}, {"incoming raw", "r1r2"}, {"incoming", "C"}};
    EXPECT_EQ(disk->written(), written);
}

// The bound counts what waits and what is being written; an entry that does not fit is
// dropped whole and counted, reported once a session however many follow.
TEST(TrafficLogWriter, AFullQueueDropsWholeEntriesAndReportsOnce) {
    Disk disk;
    Reports reports;
    const qsizetype entryCost = 10 + TrafficLogWriter::kEntryAllowance;
    TrafficLogWriter writer(
        {.append = disk.append(), .maxQueuedBytes = 3 * entryCost, .report = reports.function()});
    for (char c : QByteArray("abc")) // the first is at the disk, two wait
        EXPECT_TRUE(writer.enqueue("/logs", kDay, "incoming", QByteArray(10, c)));
    EXPECT_FALSE(writer.enqueue("/logs", kDay, "incoming", QByteArray(10, 'd')));
    EXPECT_FALSE(writer.enqueue("/logs", kDay, "incoming", QByteArray(1, 'e')));
    EXPECT_EQ(writer.droppedBytes(), 11u);
    QList<TrafficLogProblem> problems = reports.taken();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].kind, TrafficLogProblem::Dropped);
    EXPECT_EQ(problems[0].droppedBytes, 10u);

    writer.startSession(); // a new session reports its first drop again, counting from 0
    EXPECT_EQ(writer.droppedBytes(), 0u);
    EXPECT_FALSE(writer.enqueue("/logs", kDay, "incoming", QByteArray(5, 'f')));
    problems = reports.taken();
    ASSERT_EQ(problems.size(), 2);
    EXPECT_EQ(problems[1].droppedBytes, 5u);

    disk->release();
    ASSERT_TRUE(writer.waitIdle(QDeadlineTimer(10s)));
    EXPECT_TRUE(writer.enqueue("/logs", kDay, "incoming", QByteArray(10, 'g')))
        << "room again once written";
    ASSERT_TRUE(writer.waitIdle(QDeadlineTimer(10s)));
    QByteArray all;
    for (const auto& append : disk->written())
        all += append.second;
    EXPECT_EQ(all, QByteArray(10, 'a') + QByteArray(10, 'b') + QByteArray(10, 'c') +
                       QByteArray(10, 'g'));
}

// A disk that fails every append is reported once per session, with the folder and the
// reason, not once per entry; the entries after it are still tried.
TEST(TrafficLogWriter, AFailedWriteIsReportedOncePerSession) {
    Disk disk;
    disk->answer = {TrafficLogError::NotWritten, ENOSPC, "/full/2026-03-01 incoming.txt"};
    disk->release();
    Reports reports;
    TrafficLogWriter writer({.append = disk.append(), .report = reports.function()});
    for (int i = 0; i < 5; ++i) {
        writer.enqueue("/full", kDay, "incoming", "x");
        ASSERT_TRUE(writer.waitIdle(QDeadlineTimer(10s)));
    }
    EXPECT_EQ(disk->written().size(), 5);
    QList<TrafficLogProblem> problems = reports.taken();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].kind, TrafficLogProblem::WriteFailed);
    EXPECT_EQ(problems[0].folder, "/full");
    EXPECT_EQ(problems[0].error.kind, TrafficLogError::NotWritten);
    EXPECT_EQ(problems[0].error.sysErrno, ENOSPC);

    writer.startSession();
    writer.enqueue("/full", kDay, "incoming", "y");
    ASSERT_TRUE(writer.waitIdle(QDeadlineTimer(10s)));
    EXPECT_EQ(reports.taken().size(), 2);
}

// Quitting while the disk is stalled returns after its short wait; nothing is reported to the
// window that is gone, and the thread still writes what was queued once the disk is back.
TEST(TrafficLogWriter, QuitWithAStalledDiskReturnsAndTheQueueStillDrains) {
    Disk disk;
    disk->answer = {TrafficLogError::NotWritten, ENOSPC, "/logs"};
    Reports reports;
    {
        TrafficLogWriter writer(
            {.append = disk.append(), .quitWait = 50ms, .report = reports.function()});
        writer.enqueue("/logs", kDay, "incoming", "a");
        ASSERT_TRUE(disk->waitForArrivals(1));
        writer.enqueue("/logs", kDay, "outgoing", "b");
        writer.enqueue("/logs", kDay, "incoming", "c");
    } // returns although the disk holds the first append
    disk->release();
    ASSERT_TRUE(disk->waitForAppends(3));
    const QList<std::pair<QString, QByteArray>> appends = {
        {"incoming", "a"}, {"outgoing", "b"}, {"incoming", "c"}};
    EXPECT_EQ(disk->written(), appends);
    EXPECT_TRUE(reports.taken().isEmpty());
}

} // namespace
