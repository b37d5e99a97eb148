// Terminal screen feed speed: MiB of received bytes per second through the screen, in 4 KiB
// reads, into a target that only keeps the text's length (so the figure is the screen's own
// cost), for plain log lines, coloured log lines and progress lines redrawn after CR. Best of
// three passes over 64 MiB. Prints one figure per line as "name value".

#include "receive/terminalscreen.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qsizetype kBytes = 64 * 1024 * 1024;
constexpr qsizetype kRead = 4096;

class LengthTarget : public TerminalTarget {
public:
    qsizetype size() const override { return m_size; }
    void append(QStringView text, qsizetype, TextAttr) override { m_size += text.size(); }
    void overwrite(qsizetype, QStringView, qsizetype, TextAttr) override {}
    void truncate(qsizetype pos) override { m_size = pos; }

private:
    qsizetype m_size = 0;
};

double mibPerSecond(const QByteArray& lines) {
    QByteArray bytes;
    while (bytes.size() < kBytes)
        bytes += lines;
    const QString text = QString::fromLatin1(bytes);
    double best = 0;
    for (int pass = 0; pass < 3; ++pass) {
        LengthTarget target;
        TerminalScreen screen(target);
        QElapsedTimer timer;
        timer.start();
        for (qsizetype at = 0; at < text.size(); at += kRead)
            screen.feed(QStringView(text).sliced(at, std::min(kRead, text.size() - at)), at);
        const double seconds = double(std::max<qint64>(timer.nsecsElapsed(), 1)) / 1e9;
        best = std::max(best, double(bytes.size()) / (1024 * 1024) / seconds);
    }
    return best;
}

} // namespace

int main() {
    std::printf("terminal_plain_mib_per_s %.0f\n",
                mibPerSecond("[00:00:01.234,000] <inf> main: the quick brown fox jumps 123\r\n"));
    std::printf("terminal_coloured_mib_per_s %.0f\n",
                mibPerSecond("\x1b[1;32m[00:00:01.234,000] <inf> main: hello there\x1b[0m\r\n"
                             "\x1b[0;33mW (312) wifi: 23.5 C\x1b[0m\r\n"));
    std::printf("terminal_progress_mib_per_s %.0f\n",
                mibPerSecond("flash: 10%\rflash: 55%\r\x1b[Kflash: 100%\r\n"));
    return 0;
}
