#pragma once

// PortLink: a port opened through a symbolic link of its own (the link socat makes to its
// pseudo-terminal, a name an administrator gave a UART), remembered so that after the device
// went away the link is followed again only to the same device: when the link was made anew
// (its inode, change time or target differ), or when it still leads to the same device node
// and that node is not a pseudo-terminal. A link left standing over a pseudo-terminal that
// closed leads to whatever terminal is given that number next, perhaps someone's shell.

#include <QString>

#include <optional>

class PortLink {
public:
    // The link at `path` as it is now; nullopt when `path` is not a symbolic link.
    static std::optional<PortLink> of(const QString& path);

    // Whether the link may be followed again now to reach the device it led to when taken.
    bool leadsToSameDevice() const;

    const QString& target() const { return m_target; }

private:
    // The link itself: another one under the same name differs in one of these.
    struct Stamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 changedSeconds = 0;
        qint64 changedNanoseconds = 0;
        QString text; // what the link says
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stampOf(const QString& path);

    QString m_path;
    Stamp m_stamp;
    QString m_target; // the device node it resolved to, fully
};
