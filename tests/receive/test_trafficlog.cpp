#include "receive/trafficlog.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool written(const QString& dir, const QDate& day, const QString& kind, const QByteArray& utf8) {
    return !appendTrafficLog(dir, day, kind, utf8);
}

TEST(TrafficLog, FileNameFollowsTheDateAndKind) {
    const QDate day(2024, 3, 5);
    EXPECT_EQ(trafficLogPath("/logs", day, "incoming"), "/logs/2024-03-05 incoming.txt");
    EXPECT_EQ(trafficLogPath("/logs/", day, "outgoing"), "/logs/2024-03-05 outgoing.txt");
    EXPECT_EQ(trafficLogPath("/logs", day, "incoming", TrafficLogFormat::Raw),
              "/logs/2024-03-05 incoming.bin");
}

TEST(TrafficLog, EntriesAreAppendedAsTheyAreWithoutAByteOrderMark) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("a/b/logs"); // missing, parents included
    const QDate day(2026, 12, 10);
    EXPECT_TRUE(written(dir, day, "incoming", "AB"));
    EXPECT_TRUE(written(dir, day, "incoming", "41 42 "));
    // Every entry opens and closes the file, as after a restart; no mark is ever added.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(written(dir, day, "incoming", QStringLiteral("é").toUtf8()));
    EXPECT_EQ(contents(trafficLogPath(dir, day, "incoming")),
              "AB41 42 " + QString(50, QChar(0xE9)).toUtf8());
    EXPECT_FALSE(QFile::exists(trafficLogPath(dir, day, "outgoing")));
}

TEST(TrafficLog, MidnightStartsTheNextDaysFile) {
    QTemporaryDir tmp;
    EXPECT_TRUE(written(tmp.path(), QDate(2026, 12, 31), "outgoing", "before"));
    EXPECT_TRUE(written(tmp.path(), QDate(2027, 1, 1), "outgoing", "after"));
    EXPECT_EQ(contents(tmp.filePath("2026-12-31 outgoing.txt")), "before");
    EXPECT_EQ(contents(tmp.filePath("2027-01-01 outgoing.txt")), "after");
}

// Each way the log cannot be written gives its reason and leaves nothing behind; none of them
// waits, not even a FIFO in place of the day's file that no one reads (or one that someone
// does: it is not a log file either way).
TEST(TrafficLog, UnusableFoldersAndFilesAreRefusedWithTheirReason) {
    QTemporaryDir tmp;
    const QDate day(2026, 12, 10);
    QFile plain(tmp.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString fifoDir = tmp.filePath("fifo");
    const QString readFifoDir = tmp.filePath("readfifo");
    const QString dirDir = tmp.filePath("dir");
    for (const QString& dir : {fifoDir, readFifoDir, dirDir})
        ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_EQ(::mkfifo(QFile::encodeName(trafficLogPath(fifoDir, day, "incoming")), 0600), 0);
    const QByteArray readFifo = QFile::encodeName(trafficLogPath(readFifoDir, day, "incoming"));
    ASSERT_EQ(::mkfifo(readFifo, 0600), 0);
    const int reader = ::open(readFifo, O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(QDir().mkpath(trafficLogPath(dirDir, day, "incoming")));

    struct Case {
        QString dir;
        TrafficLogError::Kind kind;
        int sysErrno;
        QString path;
    };
    const Case cases[] = {
        {"", TrafficLogError::NoFolder, 0, ""},
        {tmp.filePath("plain"), TrafficLogError::FolderNotMade, ENOTDIR, tmp.filePath("plain")},
        {tmp.filePath("plain/sub"), TrafficLogError::FolderNotMade, ENOTDIR,
         tmp.filePath("plain/sub")},
        {fifoDir, TrafficLogError::NotRegular, 0, trafficLogPath(fifoDir, day, "incoming")},
        {readFifoDir, TrafficLogError::NotRegular, 0, trafficLogPath(readFifoDir, day, "incoming")},
        {dirDir, TrafficLogError::NotRegular, 0, trafficLogPath(dirDir, day, "incoming")},
    };
    for (const Case& c : cases) {
        const TrafficLogError error = appendTrafficLog(c.dir, day, "incoming", "x");
        EXPECT_EQ(error.kind, c.kind) << c.dir.toStdString();
        EXPECT_EQ(error.sysErrno, c.sysErrno) << c.dir.toStdString();
        EXPECT_EQ(error.path, c.path) << c.dir.toStdString();
    }
    char byte;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing went into the FIFO";
    ::close(reader);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList({"dir", "fifo", "plain", "readfifo"}));
}

// A file-size limit stands for a disk that fills part way through an entry: the write stops
// short, and the file must go back to where it was rather than end in half an entry.
TEST(TrafficLog, AnEntryIsWrittenWholeOrNotAtAll) {
    QTemporaryDir tmp;
    const QDate day(2026, 12, 10);
    ASSERT_TRUE(written(tmp.path(), day, "incoming", "41 42 "));
    // Entries that are not whole are cut back, the next one that fits goes on as usual.
    const QByteArray entries[] = {"53 54 55 56 ",
                                  QStringLiteral("\u00e9\u00e9\u00e9\u00e9\u00e9").toUtf8()};

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    TrafficLogError errors[2];
    for (int i = 0; i < 2; ++i)
        errors[i] = appendTrafficLog(tmp.path(), day, "incoming", entries[i]);
    const bool fits = written(tmp.path(), day, "incoming", "43 ");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    for (const TrafficLogError& error : errors) {
        EXPECT_EQ(error.kind, TrafficLogError::NotWritten);
        EXPECT_EQ(error.sysErrno, EFBIG);
    }
    EXPECT_TRUE(fits);
    EXPECT_EQ(contents(trafficLogPath(tmp.path(), day, "incoming")), "41 42 43 ");
}

} // namespace
