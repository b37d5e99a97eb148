#pragma once

// The control lines of a port as plain values: the modem lines as bits, the line's error
// counters, and one reading of the lines as a watcher reports it. No device is touched here.

#include "port/deviceerror.h"

#include <cstdint>

// Bits of SerialDevice::lines(). DTR and RTS are outputs; CTS, DSR, DCD and RI inputs.
namespace ModemLine {
enum : unsigned {
    Dtr = 1u << 0,
    Rts = 1u << 1,
    Cts = 1u << 2,
    Dsr = 1u << 3,
    Dcd = 1u << 4,
    Ri = 1u << 5,
};
constexpr unsigned Outputs = Dtr | Rts;
constexpr unsigned Inputs = Cts | Dsr | Dcd | Ri;
} // namespace ModemLine

// Errors the line has seen since the port was opened.
struct LineCounters {
    std::uint32_t frame = 0;   // a stop bit missing: usually a wrong baud rate or line setting
    std::uint32_t parity = 0;  // a character whose parity bit did not match
    std::uint32_t overrun = 0; // the UART lost characters: the driver read them too late
    std::uint32_t bufferOverrun = 0; // the driver's buffer was full: the program read too late
    std::uint32_t breaks = 0;        // BREAKs received

    bool any() const { return frame || parity || overrun || bufferOverrun || breaks; }
    bool operator==(const LineCounters&) const = default;
};

// One report of a LineWatcher: the lines (ModemLine bits), or why they cannot be read.
struct LineReading {
    unsigned lines = 0;
    DeviceError error;
};
