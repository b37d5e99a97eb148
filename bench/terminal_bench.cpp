// Terminal colours: 16 MiB of a coloured board log (about 40% of the lines coloured, progress
// lines redrawn with CR and ESC[K, a shell title and a prompt redraw now and then) pushed
// through a pseudo-terminal into a connected main window, once with Terminal Colours off (the
// plain ASCII view, every byte shown) and once on, each in a process of its own so that each
// peak is its own. Prints, beside their goals: each intake rate and their ratio (at least 90%),
// the bytes lost (none), the peak memory per received byte of each and their difference (at
// most 0.3).
// Run without arguments for every figure; "run plain|colour" for one run.

#include "connectedwindow.h"
#include "receive/panetext.h"
#include "receive/readpane.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr qsizetype kTotal = qsizetype(16) << 20;

long statusKiB(const char* key) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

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

int run(bool colour) {
    const QByteArray data = colouredLog();
    ConnectedWindow window;
    if (!window.connected())
        return 1;
    TAppForm& form = *window.form;
    if (colour)
        form.TerminalColors1->trigger();
    QApplication::processEvents();
    const long before = statusKiB("VmRSS");
    QElapsedTimer clock;
    clock.start();
    std::thread writer([&] {
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n =
                ::write(window.master, data.constData() + done, size_t(data.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
    });
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (form.Memo1->text().recordSize() >= kTotal || clock.elapsed() > 600000)
            loop.quit();
    });
    check.start();
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    writer.join();
    const bool whole = form.Memo1->text().recordSize() == kTotal;
    const bool lost = form.statusPanel(0)->text().contains(QStringLiteral("lost"));
    const double perByte = double(statusKiB("VmHWM") - before) * 1024.0 / double(kTotal);
    // One line a run, read back by the parent.
    std::printf("%s %.3f %.3f %d %.3f\n", colour ? "colour" : "plain",
                whole ? double(kTotal) / (1 << 20) / seconds : 0.0, perByte, lost ? 1 : 0,
                double(form.Memo1->memoryUsed()) / double(kTotal));
    return whole ? 0 : 1;
}

struct Figures {
    double rate = 0, perByte = 0;
    bool lost = true;
    double pane = 0;
};

Figures child(const char* mode) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("run"), QLatin1String(mode)});
    p.waitForFinished(-1);
    Figures f;
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() >= 4) {
        f.rate = parts[1].toDouble();
        f.perByte = parts[2].toDouble();
        f.lost = parts[3] != "0";
        f.pane = parts.value(4).toDouble();
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0)
        return run(std::strcmp(argv[2], "colour") == 0);
    const Figures plain = child("plain");
    const Figures colour = child("colour");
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
