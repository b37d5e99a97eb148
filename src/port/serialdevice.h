#pragma once

// SerialDevice: the one small interface between the port session and a serial line.
// Implementations: LinuxSerialDevice (termios on a tty device) and LoopbackDevice ("loop://",
// what is written is read back). All calls return at once: a read gives what has arrived, a
// write gives what the driver accepted. Errors come back as values.
// A readable readDescriptor() is the signal to read.
// Threads: read() may run on one thread (the port reader's) while write() and configure() run
// on another; open() and close() only while no read() runs.
// Control lines: every device has the calls; one without lines (or without a given call)
// answers NotAvailable, which is what these defaults do. The line calls may run on a watcher's
// thread beside the window's; waitLineChange() runs on one thread at a time, and
// interruptLineWait() breaks it off from any other.

#include "port/controllines.h"
#include "port/deviceerror.h"
#include "port/linesettings.h"

#include <QString>

class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // Opens the line for exclusive use. Fails with NotFound, InUse, NoPermission or Io.
    virtual DeviceError open() = 0;
    // Applies the settings to the open line and checks what the driver took.
    virtual DeviceError configure(const LineSettings& settings) = 0;
    // Reads up to `max` bytes that have arrived; 0 when none. -1 with `error` set on failure;
    // a device that has gone away (unplugged, its other end closed) fails as NotFound.
    virtual qint64 read(char* buffer, qint64 max, DeviceError* error) = 0;
    // Writes up to `size` bytes; returns how many the driver accepted (0 when it accepted
    // none). -1 with `error` set on failure.
    virtual qint64 write(const char* data, qint64 size, DeviceError* error) = 0;
    // Releases the line and restores what open() changed. Safe to call twice.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // A descriptor that polls readable whenever read() has something to give (or the device
    // has gone away), so the caller reads on readiness instead of polling; -1 when closed.
    virtual int readDescriptor() const = 0;

    // The modem lines as ModemLine bits.
    virtual DeviceError lines(unsigned* state) {
        *state = 0;
        return notAvailable();
    }
    // Sets the outputs in `mask` (ModemLine::Dtr, ModemLine::Rts) to their bits in `state`,
    // leaving the others as they are.
    virtual DeviceError setLines(unsigned mask, unsigned state) {
        (void)mask;
        (void)state;
        return notAvailable();
    }
    // Starts (true) or ends (false) a BREAK. Returns at once: the caller times it.
    virtual DeviceError setBreak(bool on) {
        (void)on;
        return notAvailable();
    }
    // The line's error counts since open().
    virtual DeviceError counters(LineCounters* out) {
        *out = {};
        return notAvailable();
    }
    // Blocks until the input lines (ModemLine::Inputs) differ from `known`, or until
    // interruptLineWait(); may also return early without a change, so the caller reads the
    // lines again after each return. A device that cannot wait answers NotAvailable (or Io
    // with EIO), and the caller polls lines() instead.
    virtual DeviceError waitLineChange(unsigned known) {
        (void)known;
        return notAvailable();
    }
    // Breaks off a waitLineChange() in progress, or the next one if none is; returns once no
    // wait is blocked. Callable from any thread.
    virtual void interruptLineWait() {}

protected:
    static DeviceError notAvailable() {
        return DeviceError::notAvailable(QStringLiteral("This port has no control lines"));
    }
};
