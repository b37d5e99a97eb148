#pragma once

// Picocom: picocom (a small terminal program, for comparison) reading a pseudo-terminal's
// slave by its name, its standard input from /dev/null and its screen output to /dev/null;
// optionally logging what it reads to a file and showing every byte as hex ("[41]"). It runs in
// a session of its own (on its way out it signals its whole process group) and ends with the
// object.

#include <QProcess>
#include <QThread>

#include <chrono>
#include <termios.h>
#include <unistd.h>

class Picocom {
public:
    // `slave`: a descriptor of the same terminal, to see when picocom has set it up.
    Picocom(const QString& port, int slave, bool hex, const QString& logFile) : m_slave(slave) {
        // Picocom sets 115200 and raw mode; until then the terminal is at 9600 and canonical.
        termios before{};
        tcgetattr(slave, &before);
        cfsetspeed(&before, B9600);
        before.c_lflag |= ICANON;
        tcsetattr(slave, TCSANOW, &before);

        QStringList args = {"--quiet", "--nolock", "--noreset", "--baud", "115200",
                            // Without it picocom ends at the end of its (empty) standard input.
                            "--exit-after", "3600000"};
        if (!logFile.isEmpty())
            args << "--logfile" << logFile;
        if (hex)
            args << "--imap"
                 << "spchex,tabhex,crhex,lfhex,8bithex,nrmhex";
        args << port;
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setChildProcessModifier([] { ::setsid(); });
        m_process.start(QStringLiteral("picocom"), args);
    }
    ~Picocom() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Waits until picocom has set up the terminal; false if it did not within 10 s.
    bool waitReady() {
        if (!m_process.waitForStarted(10000))
            return false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < giveUp) {
            termios now{};
            if (tcgetattr(m_slave, &now) == 0 && cfgetospeed(&now) == B115200 &&
                !(now.c_lflag & ICANON))
                return true;
            if (m_process.state() != QProcess::Running)
                return false;
            QThread::msleep(2);
        }
        return false;
    }
    qint64 pid() const { return m_process.processId(); }

private:
    int m_slave;
    QProcess m_process;
};
