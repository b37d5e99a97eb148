// Terminal colours: a 16 MiB coloured board log (about 40% of the lines coloured, progress
// lines redrawn with CR and ESC[K, a shell title and a prompt redraw now and then) pushed
// through a pseudo-terminal into a connected main window, with Terminal Colours off (the plain
// ASCII view, every byte shown) and on, each run in a process of its own so that each peak is
// its own. Prints, beside their goals: each intake rate of a flood and their ratio (at least
// 90%), the bytes lost (none), the peak memory per received byte of each and their difference
// (at most 0.3).
// Run without arguments for every figure; "rate plain|colour" or "memory plain|colour" for one
// run.

#include "connectedwindow.h"
#include "receive/panetext.h"
#include "receive/readpane.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr qsizetype kTotal = qsizetype(16) << 20;

// Lines as Zephyr, ESP-IDF and a shell print them.
QByteArray colouredLog() {
    QByteArray data;
    data.reserve(kTotal + 256);
    static const char* const colours[] = {"\x1b[1;32m", "\x1b[0;33m", "\x1b[1;31m", "\x1b[0;32m",
                                          "\x1b[38;5;208m"};
    for (int line = 0; data.size() < kTotal; ++line) {
        const QByteArray n = QByteArray::number(line);
        switch (line % 10) {
        case 0:
        case 3:
        case 6:
        case 8: // coloured: 40%
            data += colours[line % 5];
            data += "[00:00:" + n.right(2).rightJustified(2, '0') +
                    ".123,456] <inf> sensor: T=" + n + " C, RH=40 %";
            data += "\x1b[0m\r\n";
            break;
        case 5: // a progress line redrawn in place
            data += "flash: 10%\rflash: 55%\rflash: 100%\x1b[K\r\n";
            break;
        case 9:
            data += (line % 100 == 99) ? "\x1b]0;root@board: ~\x07\x1b[?2004hroot@board:~# ls\r\n"
                                       : "\r\x1b[Juart:~$ kernel uptime " + n + "\r\n";
            break;
        default:
            data += "I (" + n + ") wifi: sta connected, channel 6, rssi -" + n.right(2) + "\r\n";
        }
    }
    data.truncate(kTotal);
    return data;
}

// Pushes `data` into the window, at most `ahead` bytes ahead of what it has shown (0: as fast
// as the pseudo-terminal takes them), and runs its event loop until the pane has recorded
// `until` bytes; returns the seconds that took.
double receive(ConnectedWindow& window, const QByteArray& data, qsizetype ahead, qsizetype until) {
    TAppForm& form = *window.form;
    std::atomic<qsizetype> recorded{0};
    QElapsedTimer clock;
    clock.start();
    std::thread writer([&] {
        qsizetype done = 0;
        while (done < data.size()) {
            qsizetype n = data.size() - done;
            if (ahead > 0) {
                n = std::min<qsizetype>(n, recorded.load() + ahead - done);
                if (n <= 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
            }
            const ssize_t written = ::write(window.master, data.constData() + done, size_t(n));
            if (written <= 0)
                break;
            done += written;
        }
    });
    QEventLoop loop;
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, [&] {
        recorded = form.Memo1->text().recordSize();
        if (recorded >= until || clock.elapsed() > 600000)
            loop.quit();
    });
    check.start();
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // The rest, so the writer ends.
    while (form.Memo1->text().recordSize() < data.size() && clock.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    writer.join();
    return seconds;
}

// Whether the window is connected, with Terminal Colours as asked.
bool ready(ConnectedWindow& window, bool colour) {
    if (!window.connected())
        return false;
    if (colour)
        window.form->TerminalColors1->trigger();
    QApplication::processEvents();
    return true;
}

// The intake rate of a flood: the log four times over, as fast as the pseudo-terminal takes
// it. Timed until all but the last display tick's worth is shown, which waits for the tick
// however fast the window is.
int rate(bool colour) {
    const QByteArray log = colouredLog();
    const QByteArray data = log + log + log + log;
    ConnectedWindow window;
    if (!ready(window, colour))
        return 1;
    TAppForm& form = *window.form;
    const qsizetype timed = data.size() - (256 << 10);
    const double seconds = receive(window, data, 0, timed);
    const bool whole = form.Memo1->text().recordSize() == data.size();
    const bool lost = form.statusPanel(0)->text().contains(QStringLiteral("lost"));
    std::printf("%.3f %d\n", whole ? double(timed) / (1 << 20) / seconds : 0.0, lost ? 1 : 0);
    return whole ? 0 : 1;
}

// The peak memory per received byte of the 16 MiB log, sent at most 1 MiB ahead of the window
// so that both runs hold the same backlog, and what the pane itself holds per byte.
int memory(bool colour) {
    const QByteArray data = colouredLog();
    ConnectedWindow window;
    if (!ready(window, colour))
        return 1;
    TAppForm& form = *window.form;
    const long before = statusKiB("VmRSS");
    receive(window, data, 1 << 20, data.size());
    const bool whole = form.Memo1->text().recordSize() == data.size();
    const double perByte = double(statusKiB("VmHWM") - before) * 1024.0 / double(kTotal);
    std::printf("%.3f %.3f\n", perByte, double(form.Memo1->memoryUsed()) / double(kTotal));
    return whole ? 0 : 1;
}

struct Figures {
    double rate = 0, perByte = 0;
    bool lost = true;
    double pane = 0;
};

QList<QByteArray> child(const char* what, const char* mode) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QLatin1String(what), QLatin1String(mode)});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().split(' ');
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "rate") == 0)
        return rate(std::strcmp(argv[2], "colour") == 0);
    if (argc >= 3 && std::strcmp(argv[1], "memory") == 0)
        return memory(std::strcmp(argv[2], "colour") == 0);
    // Five rate runs of each, in turn, so a busy moment of the machine does not decide the
    // ratio: each rate is the middle one of its five.
    Figures plain, colour;
    std::vector<double> plainRates, colourRates;
    plain.lost = colour.lost = false;
    for (int i = 0; i < 5; ++i) {
        for (const bool c : {false, true}) {
            const QList<QByteArray> r = child("rate", c ? "colour" : "plain");
            (c ? colourRates : plainRates).push_back(r.value(0).toDouble());
            (c ? colour : plain).lost |= r.value(1) != "0";
        }
    }
    std::sort(plainRates.begin(), plainRates.end());
    std::sort(colourRates.begin(), colourRates.end());
    plain.rate = plainRates[2];
    colour.rate = colourRates[2];
    // Memory likewise: the middle of three runs of each.
    std::vector<double> memory[2], pane[2];
    for (int i = 0; i < 3; ++i) {
        for (const bool c : {false, true}) {
            const QList<QByteArray> m = child("memory", c ? "colour" : "plain");
            memory[c].push_back(m.value(0).toDouble());
            pane[c].push_back(m.value(1).toDouble());
        }
    }
    for (const bool c : {false, true}) {
        std::sort(memory[c].begin(), memory[c].end());
        std::sort(pane[c].begin(), pane[c].end());
        (c ? colour : plain).perByte = memory[c][1];
        (c ? colour : plain).pane = pane[c][1];
    }
    std::printf("intake_MiB_per_s_coloured_log_plain %.1f\n", plain.rate);
    std::printf("intake_MiB_per_s_coloured_log_terminal_colours %.1f\n", colour.rate);
    std::printf("intake_ratio_terminal_colours_to_plain %.2f (goal: at least 0.90)\n",
                plain.rate > 0 ? colour.rate / plain.rate : 0.0);
    std::printf("bytes_lost_coloured_log %s (goal: none)\n",
                plain.lost || colour.lost ? "some" : "none");
    std::printf("peak_memory_per_received_byte_coloured_log_plain %.2f\n", plain.perByte);
    std::printf("peak_memory_per_received_byte_coloured_log_terminal_colours %.2f\n",
                colour.perByte);
    std::printf("pane_memory_per_received_byte_coloured_log_plain %.2f\n", plain.pane);
    std::printf("pane_memory_per_received_byte_coloured_log_terminal_colours %.2f\n", colour.pane);
    std::printf("peak_memory_difference_terminal_colours_to_plain %.2f (goal: at most 0.30)\n",
                colour.perByte - plain.perByte);
    return plain.rate > 0 && colour.rate > 0 ? 0 : 1;
}
