#pragma once

// LoopbackDevice: the built-in port "loop://". What is written comes back to be read, so the
// program can be tried without hardware. Any settings are accepted. Its read descriptor (an
// eventfd) is readable exactly while something waits to be read. read() and write() may run
// on two threads at once (the port reader's and the window's).
// Control lines as a loop-back plug wires them: DTR comes back as DSR and RTS as CTS; DCD and
// RI stay low; BREAK is taken, no errors are counted. DTR and RTS start low at open().

#include "port/serialdevice.h"

#include <QByteArray>

#include <condition_variable>
#include <mutex>

class LoopbackDevice : public SerialDevice {
public:
    DeviceError open() override;
    DeviceError configure(const LineSettings& settings) override;
    qint64 read(char* buffer, qint64 max, DeviceError* error) override;
    qint64 write(const char* data, qint64 size, DeviceError* error) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    int readDescriptor() const override { return m_open ? m_signal : -1; }
    DeviceError lines(unsigned* state) override;
    DeviceError setLines(unsigned mask, unsigned state) override;
    DeviceError setBreak(bool on) override;
    DeviceError counters(LineCounters* out) override;
    DeviceError waitLineChange(unsigned known) override;
    void interruptLineWait() override;
    ~LoopbackDevice() override;

private:
    void setSignal(bool pending);

    bool m_open = false;
    int m_signal = -1;
    std::mutex m_mutex; // guards m_pending and, with it, the state of m_signal
    QByteArray m_pending;

    std::mutex m_lineMutex; // guards the members below
    std::condition_variable m_lineChanged;
    unsigned m_outputs = 0;
    bool m_interruptPending = false;
    int m_waiters = 0;

    unsigned linesLocked() const;
};
