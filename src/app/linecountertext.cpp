/*
 * Turns the line's error counters into status-bar text and explains each counter in a tooltip.
 */
#include "app/linecountertext.h"

#include <QStringList>

QString LineCounterText::summary(const LineCounters& c) {
    // The array fixes the order. With frame 3, overrun 1 and the rest zero, the loop below yields
    // "Errors: 3 framing, 1 overrun".
    const std::pair<std::uint32_t, const char*> counts[] = {
        {c.frame, "framing"},   {c.parity, "parity"},
        {c.overrun, "overrun"}, {c.bufferOverrun, "buffer overrun"},
        {c.breaks, "break"},
    };
    QStringList parts;
    for (const auto& [count, name] : counts)
        if (count != 0)
            parts += QStringLiteral("%1 %2").arg(count).arg(QLatin1String(name));
    // When every count is zero, the result is an empty string rather than a bare "Errors: "
    // prefix.
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("Errors: ") + parts.join(QStringLiteral(", "));
}

QString LineCounterText::toolTip() {
    return QStringLiteral(
        "Errors the line has seen since the connect:\n"
        "framing: a character without its stop bit; usually a wrong baud rate or wrong data "
        "bits, parity or stop bits\n"
        "parity: a character whose parity bit did not match\n"
        "overrun: the adapter lost characters because its driver read them too late\n"
        "buffer overrun: the driver's buffer was full and characters were dropped\n"
        "break: BREAKs received (the line held low longer than a character)");
}
