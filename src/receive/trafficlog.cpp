/*
 * Builds a dated log file's path and appends bytes to it with POSIX calls. The folder is created,
 * then the file is opened non-blocking for append and checked to be a regular file. It is written,
 * and cut back to its earlier size if the write fails. Each failure comes back as a
 * TrafficLogError value rather than being shown.
 */
#include "receive/trafficlog.h"

#include "base/atomicfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

QString trafficLogPath(const QString& directory, const QDate& date, const QString& kind,
                       TrafficLogFormat format) {
    QString path = directory;
    // The slash is added only when missing, so "logs" and "logs/" give the same path.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + kind +
           (format == TrafficLogFormat::Raw ? QStringLiteral(".bin") : QStringLiteral(".txt"));
}

TrafficLogError appendTrafficLog(const QString& directory, const QDate& date, const QString& kind,
                                 const QByteArray& bytes, TrafficLogFormat format) {
    if (directory.isEmpty())
        return {TrafficLogError::NoFolder, 0, directory};
    std::error_code made;
    std::filesystem::create_directories(QFile::encodeName(directory).toStdString(), made);
    // made.value() is the system's error code, carried back as sysErrno.
    if (made)
        return {TrafficLogError::FolderNotMade, made.value(), directory};
    const QString file = trafficLogPath(directory, date, kind, format);
    const QByteArray path = QFile::encodeName(file);
    const int fd = openRetrying(
        path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int err = errno;
        // A FIFO no one reads refuses a non-blocking open (ENXIO): say what it is instead.
        struct stat st {};
        if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return {TrafficLogError::NotRegular, 0, file};
        return {TrafficLogError::NotOpened, err, file};
    }
    // st_size is read before writing, so it is the length the file is cut back to if the write
    // fails.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {TrafficLogError::NotRegular, 0, file};
    }
    // A nonzero result counts as failure and is passed on as the error's sysErrno.
    const int failed = writeFully(fd, bytes);
    // A full disk (or a file-size limit) stops the write part way: cut the file back so it
    // never ends in half an entry.
    if (failed && ::ftruncate(fd, st.st_size) != 0)
        qWarning("traffic log: cannot cut back %s after a short write", path.constData());
    ::close(fd);
    if (failed)
        return {TrafficLogError::NotWritten, failed, file};
    return {};
}
