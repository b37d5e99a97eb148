#pragma once

// PortSession: the one open serial line of the main window. Opens the device for a port text,
// applies a mode string to it, and closes it again; every failure comes back as a DeviceError
// for the window to word. At most one device is open at a time.
// Once startReading() has been called, a PortReader reads the device on its own thread; the
// session stops it before it lets go of the device (release(), close(), reopen(), its end),
// so the reader never outlives the device it reads. What the reader still held is gone with it:
// the window takes it before it lets go.
// Reading also starts a LineWatcher on the device when a line report has been set; it too
// stops before the device is let go of. The report runs on the watcher's thread.
// It remembers what it opened by the device's identity (its /dev/serial/by-id name when it has
// one, else its path), so that after the device went away the same device can be opened again
// with the same settings, even when it comes back under another /dev name. A pseudo-terminal
// named by its own /dev/pts path has no identity: the kernel gives its number to the next
// terminal opened, which may be someone's shell. A port named by a link of its own is opened
// again through the link only while it leads to the same device (see PortLink).

#include "port/deviceerror.h"
#include "port/linewatcher.h"
#include "port/modestring.h"
#include "port/portlink.h"
#include "port/portreader.h"
#include "port/serialdevice.h"

#include <functional>
#include <memory>
#include <optional>

class PortSession {
public:
    using DeviceFactory = std::function<std::unique_ptr<SerialDevice>(const QString& path)>;

    // `factory` turns a device path into a device; the default gives real devices.
    explicit PortSession(DeviceFactory factory = {},
                         QString byIdFolder = QStringLiteral("/dev/serial/by-id"));
    ~PortSession();

    // Opens the device of `portText` (see devicePathFor); closes any device held before.
    DeviceError open(const QString& portText);
    // Builds the mode string from `inputs`, parses it and applies it to the open device.
    DeviceError setup(const ModeInputs& inputs);
    // Closes the device if one is held; afterwards none is.
    void close();
    // Lets go of the device that went away, keeping what reopen() needs.
    void release();
    // Starts reading the open device on a reader thread (see PortReader); nothing when it
    // reads already. Fails when no device is open or the reader cannot start.
    DeviceError startReading(PortReader::Options options = {});
    // Where the control lines of each device read from now on are reported (on the watcher's
    // thread); unset: the lines are not watched.
    void setLineReport(LineWatcher::Report report) { m_lineReport = std::move(report); }
    // Whether the watcher may read the lines by time where the driver cannot wait; kept for
    // each device read from now on.
    void setLinePolling(bool enabled);
    // Turns paths into devices from now on; tests stand in devices of their own.
    void setDeviceFactory(DeviceFactory factory) { m_factory = std::move(factory); }
    // The reader of the open device, or null when it is not being read.
    PortReader* reader() const { return m_reader.get(); }
    // Opens the device of the same identity again and applies the settings of the last
    // successful setup() to it; reading starts again with startReading().
    DeviceError reopen();

    // The path reopen() opens: the by-id name of the device opened last, else its path; empty
    // when the device cannot be known again.
    const QString& identityPath() const { return m_identity; }
    bool canReopen() const { return !m_identity.isEmpty(); }

    // The open device, or null.
    SerialDevice* device() const { return m_device.get(); }
    // The mode string of the last setup().
    const QString& lastModeString() const { return m_lastMode; }

private:
    DeviceFactory m_factory;
    QString m_byIdFolder;
    std::unique_ptr<SerialDevice> m_device;
    std::unique_ptr<PortReader> m_reader;   // declared after m_device: it ends first
    std::unique_ptr<LineWatcher> m_watcher; // likewise
    LineWatcher::Report m_lineReport;
    bool m_linePolling = false;
    QString m_lastMode;
    QString m_identity;
    std::optional<PortLink> m_link; // when m_identity is a link of the port's own
    std::optional<LineSettings> m_applied;
};
