#include "port/portlink.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

std::optional<PortLink::Stamp> PortLink::stampOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return std::nullopt;
    return Stamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_ctim.tv_sec),
                 qint64(info.st_ctim.tv_nsec), QFileInfo(path).symLinkTarget()};
}

std::optional<PortLink> PortLink::of(const QString& path) {
    const std::optional<Stamp> stamp = stampOf(path);
    if (!stamp)
        return std::nullopt;
    PortLink link;
    link.m_path = path;
    link.m_stamp = *stamp;
    link.m_target = QFileInfo(path).canonicalFilePath();
    return link;
}

bool PortLink::leadsToSameDevice() const {
    const std::optional<Stamp> now = stampOf(m_path);
    if (!now)
        return false; // gone, or no longer a link: nothing known leads there
    if (*now != m_stamp)
        return true; // made anew by whoever made it: it names their device
    // Left standing: only a fixed device node is still the same device.
    if (m_target.isEmpty() || m_target.startsWith(QLatin1String("/dev/pts/")))
        return false;
    return QFileInfo(m_path).canonicalFilePath() == m_target;
}
