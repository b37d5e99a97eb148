// CPU at a steady 115200-baud stream: 11,520 bytes a second (a write every 10 ms) of text
// lines, as a device reporting its readings sends them, go through a pseudo-terminal for
// SECONDS (30 by default) into a connected main window (a process of its own) and then, under
// the same stream, into picocom; in the ASCII and in the HEX view (picocom: its hex mapping).
// Prints the CPU time each used over the stream, ours against picocom's beside the goal, and
// the bytes our window lost.
// Usage: stream_cpu [SECONDS] [log] ("log": both log what they read; by default neither does);
// "window PORT ascii|hex [log]" is the window's side, run by the benchmark itself.

#include "connectedwindow.h"
#include "picocom.h"
#include "processcpu.h"
#include "ptypair.h"
#include "receive/readpane.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr long long kBytesPerSecond = 11520;

// The window's side: connects to `port`, says "ready" and, once its standard input ends, how
// many characters the pane shows.
int windowSide(const QString& port, bool hex, bool logging) {
    ConnectedWindow window(port);
    if (!window.connected())
        return 1;
    TAppForm& form = *window.form;
    if (hex)
        form.RadioButton2->click();
    if (logging) {
        form.ButtonLogClick();
        form.EditLogDir->setText(window.tmp.filePath("logs"));
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            std::printf("shown %lld\n", static_cast<long long>(form.Memo1->length()));
            std::fflush(stdout);
            QApplication::quit();
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}

// Sends the stream to `master` for `seconds`, a write every 10 ms; returns the bytes sent.
long long stream(int master, int seconds) {
    const QByteArray line = "T=21.4C H=40.2% P=1013.2hPa V=3.29V\r\n";
    const Clock::time_point start = Clock::now();
    long long sent = 0;
    for (int tick = 1; tick <= seconds * 100; ++tick) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * tick));
        const long long due = kBytesPerSecond * tick / 100;
        QByteArray chunk;
        for (long long at = sent; at < due; ++at)
            chunk += line[at % line.size()];
        if (::write(master, chunk.constData(), size_t(chunk.size())) != chunk.size())
            break;
        sent = due;
    }
    return sent;
}

// What a program reading the stream used: its CPU seconds over the stream and the bytes sent.
struct Used {
    double cpu = -1;
    long long sent = 0;
    QMap<QString, double> threads; // CPU seconds by thread name, over the stream
};

// Measures `pid` over the stream and a short while after it, for what arrived last.
Used measure(qint64 pid, int master, int seconds) {
    Used used;
    const double before = processCpuSeconds(pid_t(pid));
    const QMap<QString, double> threadsBefore = threadCpuSeconds(pid_t(pid));
    used.sent = stream(master, seconds);
    QThread::msleep(200);
    used.cpu = processCpuSeconds(pid_t(pid)) - before;
    used.threads = threadCpuSeconds(pid_t(pid));
    for (auto it = used.threads.begin(); it != used.threads.end(); ++it)
        it.value() -= threadsBefore.value(it.key());
    return used;
}

Used ours(bool hex, bool logging, int seconds, long long* shown) {
    PtyPair line;
    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args = {"window", line.name, hex ? "hex" : "ascii"};
    if (logging)
        args << "log";
    window.start(QCoreApplication::applicationFilePath(), args);
    while (!window.canReadLine() && window.waitForReadyRead(30000)) {
    }
    if (window.readLine().trimmed() != "ready")
        return {};
    // Start-up work (the first display ticks, the update check) settles first.
    QThread::sleep(2);
    const Used used = measure(window.processId(), line.master, seconds);
    window.closeWriteChannel();
    window.waitForFinished(30000);
    const QByteArray last = window.readAllStandardOutput().trimmed();
    *shown = last.startsWith("shown ") ? last.mid(6).toLongLong() : -1;
    return used;
}

Used picocom(bool hex, bool logging, int seconds) {
    PtyPair line;
    QTemporaryDir tmp;
    Picocom program(line.name, line.slave, hex, logging ? tmp.filePath("picocom.log") : QString());
    if (!program.waitReady())
        return {};
    QThread::sleep(2);
    return measure(program.pid(), line.master, seconds);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "window") == 0)
        return windowSide(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "hex") == 0,
                          argc >= 5 && std::strcmp(argv[4], "log") == 0);
    const int seconds = argc >= 2 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 30;
    const bool logging = argc >= 3 && std::strcmp(argv[2], "log") == 0;
    const char* logs = logging ? "log" : "nolog";
    int failed = 0;
    for (bool hex : {false, true}) {
        const char* view = hex ? "hex" : "ascii";
        long long shown = -1;
        const Used window = ours(hex, logging, seconds, &shown);
        const Used reference = picocom(hex, logging, seconds);
        if (window.cpu < 0 || reference.cpu < 0) {
            std::printf("cpu_115200_%s_%s failed: %s did not start\n", view, logs,
                        window.cpu < 0 ? "the window" : "picocom");
            ++failed;
            continue;
        }
        std::printf("cpu_115200_%s_%s_ms %.0f (over %d s of stream, %.2f%% of a core)\n", view,
                    logs, window.cpu * 1000, seconds, window.cpu * 100 / seconds);
        // Where it went: the window's thread (display ticks, painting, the status bar), the
        // reader, the log's writer, Qt's pooled threads.
        QString threads;
        for (auto it = window.threads.cbegin(); it != window.threads.cend(); ++it)
            threads += QStringLiteral(" %1 %2").arg(it.key()).arg(it.value() * 1000, 0, 'f', 0);
        std::printf("cpu_115200_%s_%s_by_thread_ms%s\n", view, logs, qPrintable(threads));
        std::printf("cpu_115200_%s_%s_picocom_ms %.0f (%.2f%% of a core)\n", view, logs,
                    reference.cpu * 1000, reference.cpu * 100 / seconds);
        std::printf("cpu_115200_%s_%s_to_picocom %.1f (goal: <= 2)\n", view, logs,
                    window.cpu / reference.cpu);
        const long long expected = window.sent * (hex ? 3 : 1);
        std::printf("lost_115200_%s_%s_bytes %lld (goal: 0)\n", view, logs,
                    shown < 0 ? window.sent : (expected - shown) / (hex ? 3 : 1));
        std::fflush(stdout);
    }
    return failed;
}
