/*
 * Opens a kernel pseudo-terminal pair with openpty and holds both descriptors, so the pair
 * outlives the program opening and closing the slave by its path. The master is made raw and
 * non-blocking: tests see exactly the bytes the program wrote, and no read or write can hang.
 * write retries until every byte is taken or five seconds pass, writeSome makes one attempt, and
 * read polls until enough bytes or its deadline. Rates are read through TCGETS2 so any rate shows.
 * close releases both ends, and the destructor calls it.
 */
#include "support/pseudoterminal.h"

#include <QDeadlineTimer>

#include <sys/ioctl.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
// On any failure, such as a descriptor of -1 or one that is no terminal, the struct is zeroed, so
// the speed getters report 0 rather than partial data.
termios2 kernelTermios(int fd) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        t = {};
    return t;
}
} // namespace

std::uint32_t PseudoTerminal::kernelOutSpeed(int fd) {
    return kernelTermios(fd).c_ospeed;
}
std::uint32_t PseudoTerminal::kernelInSpeed(int fd) {
    return kernelTermios(fd).c_ispeed;
}

termios PseudoTerminal::slaveAttributes() const {
    // Zero-initialised, so a failed tcgetattr returns all-zero settings.
    termios t{};
    ::tcgetattr(m_slave, &t);
    return t;
}

PseudoTerminal::PseudoTerminal() {
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        // Both set to -1 so isValid() is false and close() skips them; the slave path stays empty.
        m_master = m_slave = -1;
        return;
    }
    // The master side stays raw so the test sees exactly the bytes the program wrote.
    termios t{};
    ::tcgetattr(m_master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(m_master, TCSANOW, &t);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal() {
    close();
}

void PseudoTerminal::close() {
    closeMaster();
    if (m_slave >= 0)
        ::close(m_slave);
    m_slave = -1;
}

void PseudoTerminal::write(const QByteArray& bytes) {
    qsizetype done = 0;
    // Bounds a write to a reader that never drains; any bytes still unsent after five seconds are
    // dropped without a report.
    const QDeadlineTimer deadline(5000);
    while (done < bytes.size() && !deadline.hasExpired()) {
        // A return of 0, EAGAIN (buffer full) and EINTR all end in a 1 ms sleep and a retry; any
        // other error, such as a master already closed, ends the write at once.
        const ssize_t n = ::write(m_master, bytes.constData() + done, bytes.size() - done);
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        else
            ::usleep(1000);
    }
}

qsizetype PseudoTerminal::writeSome(QByteArrayView bytes) {
    const ssize_t n = ::write(m_master, bytes.data(), size_t(bytes.size()));
    // A full buffer, an error and a real zero all report 0, so the caller cannot tell them apart.
    return n > 0 ? qsizetype(n) : 0;
}

QByteArray PseudoTerminal::read(qsizetype count, int timeoutMs) {
    QByteArray out;
    const QDeadlineTimer deadline(timeoutMs);
    while (out.size() < count && !deadline.hasExpired()) {
        pollfd p{m_master, POLLIN, 0};
        // remainingTime() is 0 once expired and -1 for a timer without a deadline; taking at least
        // 1 ms keeps poll from returning at once or waiting forever.
        if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

void PseudoTerminal::closeMaster() {
    // Idempotent: the descriptor becomes -1, so closing again and the destructor's close() do
    // nothing to it.
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}
