// Commands on a long capture while data arrives. A main window connected to a pseudo-terminal
// holds a capture in the HEX view (64 MiB or 1 GiB of bytes); while a writer feeds the port
// without pause, a user types one key into Find, saves the pane to a file or copies it all.
// Prints for each, beside its goal: the longest time the window's thread did not answer, the
// longest span in which the port's input queue stayed full, the writer's longest single write,
// and the bytes lost (every byte written is compared with what the pane shows after the
// capture). Then, with no writer, what each key typed into the find box costs the window's
// thread (from the key to the return to the event loop) and how long the window kept the
// user waiting until the count was shown.
// The commands run once more with the writer keeping to about 1 MB/s throughout (a fast UART)
// instead of flooding: the figures ending in "_paced".
// Without arguments: every command at 64 MiB and at 1 GiB, each in its own process; "quick":
// 64 MiB only; "COMMAND MIB [paced]" (find, save, copy, keys): one.

#include "checkedwriter.h"
#include "connectedwindow.h"
#include "inputqueuemonitor.h"
#include "receive/readpane.h"
#include "responseprobe.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Command { Find, Save, Copy };

// A command that has not ended by then never will.
constexpr qint64 kGiveUpMs = 10 * 60 * 1000;

const struct {
    const char* arg;
    const char* figure;
    Command command;
    const char* endsWhen;
} kCommands[] = {
    {"find", "find_key", Command::Find, "the find bar shows the count"},
    {"save", "save", Command::Save, "the saved file is in place"},
    {"copy", "copy", Command::Copy, "the clipboard holds the text"},
};

QString sizeName(int mib) {
    return mib >= 1024 && mib % 1024 == 0 ? QString::number(mib / 1024) + "GiB"
                                          : QString::number(mib) + "MiB";
}

// Fills the pane with `bytes` arbitrary bytes in the HEX view, as the display tick adds them.
void prefill(ReadPane& pane, qsizetype bytes) {
    constexpr qsizetype kChunk = qsizetype(1) << 20;
    QString chunk(kChunk, Qt::Uninitialized);
    quint32 seed = 1;
    for (qsizetype done = 0; done < bytes; done += kChunk) {
        const qsizetype n = std::min(kChunk, bytes - done);
        for (qsizetype i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            chunk[i] = QChar(seed >> 24);
        }
        pane.appendBytes(QStringView(chunk).first(n), ReadView::Hex);
    }
}

QLineEdit* findText(TAppForm& form) {
    return form.Memo1->findChild<QLineEdit*>(QStringLiteral("findText"));
}
QLabel* findCount(TAppForm& form) {
    return form.Memo1->findChild<QLabel*>(QStringLiteral("findCount"));
}

// A key as the find box receives it from the keyboard.
void sendKey(QWidget* to, QChar c, QEvent::Type type) {
    QKeyEvent key(type, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(to, &key);
}
void postKey(QWidget* to, QChar c) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QApplication::postEvent(
            to, new QKeyEvent(type, c.toUpper().unicode(), Qt::NoModifier, QString(c)));
}

// Whether the find bar shows a finished count ("3 of 17", "17 matches", "No matches"; digits
// may be grouped) rather than nothing or a count still going on.
bool findCountShown(TAppForm& form) {
    static const QRegularExpression shown(
        QStringLiteral("^(No matches|1 match|\\d[\\d,.]* (matches|of \\d[\\d,.]*))$"));
    const QLabel* count = findCount(form);
    return count && shown.match(count->text()).hasMatch();
}

// Whether the command has ended, judged by what a user sees: the count in the find bar, the
// saved file in place (it appears only once committed), the clipboard set.
struct Observed {
    bool clipboardSet = false;
};
bool commandEnded(Command command, TAppForm& form, const QString& savePath,
                  const Observed& observed) {
    switch (command) {
    case Command::Find:
        return findCountShown(form);
    case Command::Save:
        return QFileInfo::exists(savePath);
    case Command::Copy:
        return observed.clipboardSet;
    }
    return false;
}

// Compares the HEX digits the pane shows from `from` on with the bytes the writer sent.
struct Arrived {
    long long bytes = 0;            // whole "XX " groups after `from`
    long long firstDifference = -1; // the first byte that is not what was sent; -1: none
};
Arrived checkArrived(const ReadPane& pane, qsizetype from) {
    constexpr qsizetype kSlice = 3 * (qsizetype(1) << 20);
    const auto digit = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= '0' && u <= '9' ? int(u - '0') : u >= 'A' && u <= 'F' ? int(u - 'A' + 10) : -1;
    };
    Arrived arrived;
    CheckStream stream;
    const qsizetype length = pane.length();
    for (qsizetype at = from; at + 3 <= length; at += kSlice) {
        const QString text = pane.textBetween(at, std::min(at + kSlice, length));
        for (qsizetype i = 0; i + 3 <= text.size(); i += 3, ++arrived.bytes) {
            const int high = digit(text[i]), low = digit(text[i + 1]);
            if (arrived.firstDifference < 0 &&
                (high < 0 || low < 0 || text[i + 2] != u' ' || stream.next() != high * 16 + low))
                arrived.firstDifference = arrived.bytes;
        }
    }
    if (arrived.firstDifference < 0 && (length - from) % 3 != 0)
        arrived.firstDifference = arrived.bytes;
    return arrived;
}

// Runs the event loop until `done` says so, looking every 5 ms.
void runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    loop.exec();
}

// Reads and drops what waits on `terminal` until `done` says so.
void drainUntil(int terminal, const std::function<bool()>& done) {
    char buffer[65536];
    pollfd readable{terminal, POLLIN, 0};
    while (!done())
        if (::poll(&readable, 1, 10) == 1 && ::read(terminal, buffer, sizeof buffer) <= 0)
            break;
}

int runCommand(Command command, int mib, bool flood) {
    const auto* which = std::find_if(std::begin(kCommands), std::end(kCommands),
                                     [&](const auto& c) { return c.command == command; });
    const QByteArray name = QByteArray(which->figure) + '_' + sizeName(mib).toLatin1() +
                            (flood ? QByteArray() : QByteArray("_paced"));
    ConnectedWindow window;
    if (!window.connected())
        return 1;
    TAppForm& form = *window.form;
    form.RadioButton2->click();
    prefill(*form.Memo1, qsizetype(mib) << 20);
    const qsizetype before = form.Memo1->length();
    const QString savePath = window.tmp.filePath(QStringLiteral("saved.txt"));
    form.dialogs.chooseSaveFile = [savePath] { return savePath; };
    if (command == Command::Find)
        form.Find1->trigger();
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    QApplication::processEvents();
    Observed observed;
    QObject::connect(clipboard, &QClipboard::dataChanged, [&] { observed.clipboardSet = true; });

    ResponseProbe probe;
    InputQueueMonitor queue(window.slave);
    CheckedWriter writer(window.master, flood);
    // Half a second of steady stream first, then the command, met by a flood.
    QElapsedTimer streaming;
    streaming.start();
    runUntil([&] { return streaming.elapsed() >= 500; });
    probe.startRecording();
    queue.startRecording();
    writer.startRecording();
    const long long sentBefore = writer.sent();
    QElapsedTimer commandClock;
    commandClock.start();
    QTimer::singleShot(0, &form, [&] {
        switch (command) {
        case Command::Find:
            postKey(findText(form), u'A');
            break;
        case Command::Save:
            form.Save1->trigger();
            break;
        case Command::Copy:
            form.Copy1->trigger();
            break;
        }
    });
    runUntil([&] {
        return commandEnded(command, form, savePath, observed) ||
               commandClock.elapsed() > kGiveUpMs;
    });
    const double commandMs = double(commandClock.elapsed());
    const double blockedMs = probe.stopRecording();
    const double fullMs = queue.stopRecording();
    const double writerMs = writer.stopRecording();
    const long long sentDuring = writer.sent() - sentBefore;
    writer.stop();
    const bool ended = commandEnded(command, form, savePath, observed);
    // What the command made is no longer needed; a long capture's copies take gigabytes.
    QFile::remove(savePath);
    clipboard->clear();

    // Then until the pane shows everything the writer sent, or nothing more comes for 10 s.
    qsizetype shown = form.Memo1->length();
    QElapsedTimer still;
    still.start();
    runUntil([&] {
        if (form.Memo1->length() != shown) {
            shown = form.Memo1->length();
            still.restart();
        }
        return (writer.done() && shown >= before + 3 * writer.sent()) || still.elapsed() > 10000;
    });
    const Arrived arrived = checkArrived(*form.Memo1, before);
    // A window that stopped reading would hold the writer in its last write for good.
    drainUntil(window.slave, [&] { return writer.done(); });

    const char* figure = name.constData();
    std::printf("%s_window_blocked_ms %.0f (goal: <= 50)\n", figure, blockedMs);
    std::printf("%s_input_queue_full_ms %.0f (goal: <= 20)\n", figure, fullMs);
    std::printf("%s_writer_blocked_ms %.0f (longest write of %d bytes)\n", figure, writerMs,
                CheckedWriter::kWrite);
    std::printf("%s_bytes_lost %lld (goal: 0; %lld sent, %lld of them during the command)", figure,
                writer.sent() - arrived.bytes, writer.sent(), sentDuring);
    if (arrived.firstDifference >= 0)
        std::printf(" differs from byte %lld on!", arrived.firstDifference);
    std::printf("\n%s_command_ms %.0f (until %s%s)\n", figure, commandMs, which->endsWhen,
                ended ? "" : "; it never did");
    std::fflush(stdout);
    return 0;
}

// With no writer: each key of a needle typed into the find box, one at a time once the count
// of the one before is shown.
int typeKeys(int mib) {
    const QByteArray name = sizeName(mib).toLatin1();
    ConnectedWindow window;
    if (!window.connected())
        return 1;
    TAppForm& form = *window.form;
    form.RadioButton2->click();
    prefill(*form.Memo1, qsizetype(mib) << 20);
    form.Find1->trigger();
    QApplication::processEvents();
    QLineEdit* text = findText(form);

    ResponseProbe probe;
    const QString needle = QStringLiteral("A5 5A");
    std::vector<double> keyMs;
    double blockedMs = 0;
    for (qsizetype i = 0; i < needle.size(); ++i) {
        const QChar c = needle[i];
        probe.startRecording();
        QElapsedTimer key;
        QTimer::singleShot(0, &form, [&] {
            key.start();
            sendKey(text, c, QEvent::KeyPress);
            sendKey(text, c, QEvent::KeyRelease);
            keyMs.push_back(double(key.nsecsElapsed()) / 1e6);
        });
        // The count is shown once it has stayed a finished count for 300 ms.
        QString last;
        QElapsedTimer stable, waiting;
        stable.start();
        waiting.start();
        runUntil([&] {
            const QString now = findCount(form)->text();
            if (now != last || !findCountShown(form) || qsizetype(keyMs.size()) <= i) {
                last = now;
                stable.restart();
            }
            return stable.elapsed() >= 300 || waiting.elapsed() > kGiveUpMs;
        });
        blockedMs = std::max(blockedMs, probe.stopRecording());
    }
    QStringList each;
    for (double ms : keyMs)
        each << QString::number(ms, 'f', 1);
    std::printf("find_key_cost_%s_ms %.1f (goal: < 50; worst of the keys of \"%s\": %s)\n",
                name.constData(), *std::max_element(keyMs.begin(), keyMs.end()), qPrintable(needle),
                qPrintable(each.join(", ")));
    std::printf("find_keys_%s_window_blocked_ms %.0f (until each count is shown; %s)\n",
                name.constData(), blockedMs, qPrintable(findCount(form)->text()));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 3) {
        const int mib = std::atoi(argv[2]);
        if (mib <= 0)
            return 2;
        if (std::strcmp(argv[1], "keys") == 0)
            return typeKeys(mib);
        const bool flood = argc < 4 || std::strcmp(argv[3], "paced") != 0;
        for (const auto& c : kCommands)
            if (std::strcmp(argv[1], c.arg) == 0)
                return runCommand(c.command, mib, flood);
        return 2;
    }
    std::vector<int> sizes = {64};
    if (argc < 2 || std::strcmp(argv[1], "quick") != 0)
        sizes.push_back(1024);
    int failed = 0;
    for (int mib : sizes)
        for (const char* command :
             {"find", "save", "copy", "keys", "find paced", "save paced", "copy paced"}) {
            // "paced": the writer keeps to about 1 MB/s (a fast UART) instead of flooding.
            QStringList args = QString::fromLatin1(command).split(u' ');
            args.insert(1, QString::number(mib));
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), args);
            child.waitForFinished(-1);
            failed += child.exitCode() != 0;
        }
    return failed;
}
