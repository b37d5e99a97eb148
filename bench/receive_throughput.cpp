// Receive throughput: a writer pushes 16 MiB through a pseudo-terminal as fast as it takes
// them into a connected main window running its own event loop; prints, one per line, the rate
// at which they reached the read pane and the bytes lost, for the ASCII and HEX views with
// logging off and on. Beside them, picocom's rate with its log on (its hex mapping for HEX),
// timed until its log holds every byte, and ours with logging on against it. Then how often the
// process wakes up (voluntary context switches per second) while connected and idle.
// Each configuration runs in a process of its own, so that none runs warmer than another, three
// times in turn; a rate is the best of its tries. Without arguments: every configuration, then
// the ratios; "ascii|hex log|nolog": ours, one configuration; "picocom ascii|hex": picocom's;
// "idle": the idle figure.

#include "app/tappform.h"
#include "benchsupport.h"
#include "connectedwindow.h"
#include "picocom.h"
#include "ptypair.h"
#include "receive/readpane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qsizetype kTotal = 16 * 1024 * 1024;

QByteArray streamData() {
    QByteArray data(kTotal, Qt::Uninitialized);
    for (qsizetype i = 0; i < kTotal; ++i)
        data[i] = char('A' + i % 26);
    return data;
}

// Writes all of `data` to `master` from a thread of its own, as fast as the terminal takes it.
std::thread startWriter(int master, const QByteArray& data) {
    return std::thread([master, &data] {
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(master, data.constData() + done, size_t(data.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
    });
}

QByteArray label(bool hex, bool logging) {
    return QByteArray(hex ? "hex" : "ascii") + (logging ? "_log" : "_nolog");
}

int run(bool hex, bool logging) {
    ConnectedWindow window;
    if (!window.connected())
        return 1;
    TAppForm& form = *window.form;
    if (hex)
        form.RadioButton2->click();
    if (logging) {
        form.ButtonLogClick();
        form.EditLogDir->setText(window.tmp.filePath("logs"));
    }

    const QByteArray data = streamData();
    QElapsedTimer clock;
    clock.start();
    std::thread writer = startWriter(window.master, data);
    const qsizetype perByte = hex ? 3 : 1;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (form.Memo1->length() >= kTotal * perByte || clock.elapsed() > 180000)
            loop.quit();
    });
    check.start();
    loop.exec();
    const double seconds = clock.elapsed() / 1000.0;
    writer.join();

    const qsizetype shown = form.Memo1->length() / perByte;
    const QByteArray name = label(hex, logging);
    std::printf("throughput_%s_MB_per_s %.1f (goal: at least the build's before the reader "
                "thread, in the same run)\n",
                name.constData(), shown / seconds / 1e6);
    std::printf("lost_%s_bytes %lld (goal: 0)\n", name.constData(),
                static_cast<long long>(kTotal - shown));
    std::fflush(stdout);
    return 0;
}

// Picocom reading the same 16 MiB with its log on, until its log holds them all.
int runPicocom(bool hex) {
    PtyPair line;
    QTemporaryDir tmp;
    if (!line.isOpen() || !tmp.isValid())
        return 1;
    const QString log = tmp.filePath("picocom.log");
    Picocom picocom(line.name, line.slave, hex, log);
    if (!picocom.waitReady()) {
        std::printf("throughput_picocom_%s_log failed: picocom did not start\n",
                    hex ? "hex" : "ascii");
        return 1;
    }
    const QByteArray data = streamData();
    QElapsedTimer clock;
    clock.start();
    std::thread writer = startWriter(line.master, data);
    qint64 logged = 0;
    while ((logged = QFileInfo(log).size()) < kTotal && clock.elapsed() < 180000)
        QThread::usleep(500);
    const double seconds = clock.elapsed() / 1000.0;
    writer.join();
    std::printf("throughput_picocom_%s_log_MB_per_s %.1f (picocom with its log on%s)\n",
                hex ? "hex" : "ascii", logged / seconds / 1e6, hex ? ", showing hex" : "");
    if (logged < kTotal)
        std::printf("lost_picocom_%s_log_bytes %lld\n", hex ? "hex" : "ascii",
                    static_cast<long long>(kTotal - logged));
    std::fflush(stdout);
    return 0;
}

long voluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// Connected to a pseudo-terminal that sends nothing, the window running its own event loop.
int idleWakeups(int seconds) {
    ConnectedWindow window;
    if (!window.connected())
        return 1;
    QEventLoop loop;
    long from = 0;
    QElapsedTimer clock;
    // The first seconds let start-up work (the first display ticks, the update check) settle.
    QTimer::singleShot(3000, [&] {
        from = voluntarySwitches();
        clock.start();
    });
    QTimer::singleShot(3000 + seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double perSecond = (voluntarySwitches() - from) / (clock.elapsed() / 1000.0);
    std::printf("idle_connected_wakeups_per_s %.1f (goal: 0; nothing runs while nothing arrives)\n",
                perSecond);
    std::fflush(stdout);
    return 0;
}

// Runs this program with `args`; each figure it printed goes into `figures` by its name, the
// rest of the line kept as a note, and new names into `order`.
struct Figure {
    QList<double> values;
    QByteArray note;
};
int runChild(const QStringList& args, QMap<QByteArray, Figure>* figures, QList<QByteArray>* order) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        bool number = false;
        const double value = words.size() >= 2 ? words[1].toDouble(&number) : 0;
        if (!number) { // not a figure: a failure to pass on
            if (!line.isEmpty())
                std::printf("%s\n", line.constData());
            continue;
        }
        if (!figures->contains(words[0]))
            order->append(words[0]);
        Figure& figure = (*figures)[words[0]];
        figure.values << value;
        figure.note = line.mid(words[0].size() + words[1].size() + 1);
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto is = [&](int i, const char* word) {
        return argc > i && std::strcmp(argv[i], word) == 0;
    };
    if (argc >= 3 && (is(1, "ascii") || is(1, "hex")))
        return run(is(1, "hex"), is(2, "log"));
    if (argc >= 3 && is(1, "picocom"))
        return runPicocom(is(2, "hex"));
    if (is(1, "idle"))
        return idleWakeups(10);

    // Each configuration three times, taking turns, so that a busy moment of the machine
    // slows one try rather than one configuration; rates are the best try, losses the worst.
    constexpr int kTries = 3;
    QMap<QByteArray, Figure> figures;
    QList<QByteArray> order;
    int failed = 0;
    for (int i = 0; i < kTries; ++i)
        for (const char* view : {"ascii", "hex"}) {
            for (const char* logging : {"nolog", "log"})
                failed += runChild({view, logging}, &figures, &order) != 0;
            failed += runChild({"picocom", view}, &figures, &order) != 0;
        }
    const auto best = [&](const QByteArray& name) {
        const QList<double>& v = figures.value(name).values;
        return v.isEmpty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    for (const QByteArray& name : order) {
        const Figure& f = figures[name];
        const bool rate = name.endsWith("_MB_per_s");
        QStringList tries;
        for (double value : f.values)
            tries << QString::number(value, 'f', rate ? 1 : 0);
        const double shown =
            rate ? best(name) : *std::max_element(f.values.begin(), f.values.end());
        const QByteArray note = f.note.endsWith(')') ? f.note.chopped(1) + "; " : " (";
        std::printf("%s %s%s%s of %s)\n", name.constData(),
                    qPrintable(QString::number(shown, 'f', rate ? 1 : 0)), note.constData(),
                    rate ? "best" : "worst", qPrintable(tries.join(", ")));
    }
    for (const char* view : {"ascii", "hex"}) {
        const double ours = best(QByteArray("throughput_") + view + "_log_MB_per_s");
        const double theirs = best(QByteArray("throughput_picocom_") + view + "_log_MB_per_s");
        if (ours > 0 && theirs > 0)
            std::printf("throughput_%s_log_to_picocom %.2f (goal: >= 2, both logging)\n", view,
                        ours / theirs);
    }
    std::fflush(stdout);
    QMap<QByteArray, Figure> idle;
    QList<QByteArray> idleOrder;
    failed += runChild({"idle"}, &idle, &idleOrder) != 0;
    for (const QByteArray& name : idleOrder)
        std::printf("%s %.1f%s\n", name.constData(), idle[name].values.value(0),
                    idle[name].note.constData());
    return failed;
}
