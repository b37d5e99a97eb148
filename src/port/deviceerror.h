#pragma once

// DeviceError: what went wrong below the windows, as a value. The device layer never shows a
// message and never exits; the window decides what the user sees and puts `detail` (the
// system's reason) into the message box's detail text. NotAvailable: the device has no such
// line or call (a pseudo-terminal has no modem lines); a control shows so, it is no failure.

#include <QString>

struct DeviceError {
    enum Kind { None, NotFound, InUse, NoPermission, BadSettings, Io, NotAvailable };
    Kind kind = None;
    int sysErrno = 0;
    QString detail;

    explicit operator bool() const { return kind != None; }

    static DeviceError fromErrno(Kind kind, int err, const QString& what);
    // NotAvailable with `detail` as given and no system error.
    static DeviceError notAvailable(const QString& detail);
    // True for the codes a driver answers a call it does not have with (ENOTTY, EINVAL,
    // EOPNOTSUPP and the kernel's ENOIOCTLCMD).
    static bool meansNotAvailable(int err);
};
