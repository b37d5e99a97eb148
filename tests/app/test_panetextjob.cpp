#include "app/panetextjob.h"
#include "receive/bytecodecs.h"
#include "receive/readpane.h"
#include "support/appformfixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

#include <csignal>
#include <sys/resource.h>

namespace {

// Save to File and Copy to Clipboard of a capture long enough to take many steps: 2 MiB shown
// as HEX (6 Mi characters) and a line of text with characters above 255.
class PaneTextJobTest : public AppFormFixture {
protected:
    void SetUp() override {
        f = &createForm();
        QString bytes(2 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = QChar(int((i * 37) & 0xFF));
        f->Memo1->appendBytes(bytes, ReadView::Hex);
        f->Memo1->appendText(u"\r\nend \u00E9\u20AC\r\n");
        path = tmp.filePath("out/saved.txt");
        QDir(tmp.path()).mkpath("out");
        f->dialogs.chooseSaveFile = [this] { return path; };
    }

    QByteArray fileBytes() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
    }
    QStringList filesInFolder() const { return QDir(tmp.filePath("out")).entryList(QDir::Files); }
    void writeOldFile() const {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old contents");
    }
    // Runs the command and one step of its job, so that it is under way.
    QPointer<PaneTextJob> startJob(QAction* command) {
        command->trigger();
        QPointer<PaneTextJob> job = f->paneJob();
        EXPECT_NE(job, nullptr);
        if (job) {
            job->step(1);
            EXPECT_TRUE(job->isBusy());
            EXPECT_GT(job->done(), 0);
            EXPECT_LT(job->done(), job->total());
        }
        return job;
    }
    // A job that ended may still wait for its writer to remove what it wrote.
    static void waitForWriter(const QPointer<PaneTextJob>& job) {
        if (job)
            job->finish();
    }

    TAppForm* f = nullptr;
    QString path;
};

// What arrives while the job runs is left out: the file and the clipboard get the text of the
// moment the command was given, an old file is replaced only at the end.
TEST_F(PaneTextJobTest, SaveAndCopyTakeTheTextOfTheMomentWhileMoreArrives) {
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "copy");
        writeOldFile();
        QApplication::clipboard()->setText("old");
        const QString text = f->Memo1->toPlainText();
        const QPointer<PaneTextJob> job = startJob(save ? f->Save1 : f->Copy1);
        ASSERT_TRUE(job);
        f->Memo1->appendBytes(u"\u00C0\u00FF\u00EE", ReadView::Hex);
        f->Memo1->appendText(u"later\r\n");
        job->step(1);
        EXPECT_EQ(fileBytes(), "old contents");
        EXPECT_EQ(QApplication::clipboard()->text(), "old");
        job->finish();
        EXPECT_EQ(f->paneJob(), nullptr);
        if (save) {
            // One byte per character, "?" for the one above 255, as toLatin1() gives them.
            EXPECT_TRUE(fileBytes() == text.toLatin1()) << "the text of the moment, exactly";
            EXPECT_EQ(filesInFolder(), QStringList{"saved.txt"});
        } else {
            EXPECT_TRUE(QApplication::clipboard()->text() == text);
        }
        EXPECT_TRUE(messages.shown.isEmpty());
    }
}

// Cancel in the progress dialog, or Clear, ends the job with nothing saved or copied: an old
// file keeps its contents, and no file appears where there was none.
TEST_F(PaneTextJobTest, CancelAndClearLeaveTheOldFileOrNone) {
    f->dialogs.progressDelayMs = 0;
    const QString text = f->Memo1->toPlainText();
    const struct {
        const char* name;
        bool save;
        bool oldFile;
        bool clear; // else Cancel in the progress dialog
    } cases[] = {
        {"save over a file, cancelled", true, true, false},
        {"save to a new file, cancelled", true, false, false},
        {"save over a file, cleared", true, true, true},
        {"save to a new file, cleared", true, false, true},
        {"copy, cancelled", false, false, false},
        {"copy, cleared", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        if (c.oldFile)
            writeOldFile();
        f->Memo1->clear();
        f->Memo1->appendText(text);
        QApplication::clipboard()->setText("old");
        const QPointer<PaneTextJob> job = startJob(c.save ? f->Save1 : f->Copy1);
        QProgressDialog* dialog = nullptr;
        for (QProgressDialog* d : f->findChildren<QProgressDialog*>())
            if (d->isVisible())
                dialog = d;
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        if (c.clear)
            f->Clear1->trigger();
        else
            dialog->findChild<QPushButton*>()->click();
        EXPECT_EQ(f->paneJob(), nullptr);
        EXPECT_TRUE(dialog->isHidden());
        waitForWriter(job);
        EXPECT_EQ(filesInFolder(), c.oldFile ? QStringList{"saved.txt"} : QStringList{});
        if (c.oldFile) {
            EXPECT_EQ(fileBytes(), "old contents");
        }
        EXPECT_EQ(QApplication::clipboard()->text(), "old");
        EXPECT_TRUE(messages.shown.isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A disk that fills up while the job writes: one message, the old file left as it was.
TEST_F(PaneTextJobTest, AWriteErrorIsReportedOnceAndLeavesTheOldFile) {
    writeOldFile();
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 1 << 20; // writes past 1 MiB fail (EFBIG)
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    f->Save1->trigger();
    f->paneJob()->finish();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.startsWith("Cannot create file \"" + path + "\". "))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(fileBytes(), "old contents");
    EXPECT_EQ(filesInFolder(), QStringList{"saved.txt"});
    EXPECT_EQ(f->paneJob(), nullptr);
}

} // namespace
