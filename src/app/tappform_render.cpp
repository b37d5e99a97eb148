// The main window's display of received data: what the display tick shows of the bytes taken
// from the reader, in the view and with the options chosen (time stamps, terminal colours,
// text encoding, dump layout), and what it logs of them.

#include "app/panetextjob.h"
#include "app/tappform.h"
#include "base/textencoding.h"
#include "receive/bytecodecs.h"
#include "receive/panetext.h"
#include "receive/readpane.h"
#include "receive/terminalpalette.h"

#include <QAction>
#include <QPushButton>

namespace {

// Either half of a CR LF counts, so a pane that ends in a lone CR is taken as standing at the
// start of a line.
bool isBreak(char16_t c) {
    return c == u'\n' || c == u'\r';
}

// Whether decoded text is the bytes it came from, one character each.
bool sameAsBytes(QStringView decoded, QStringView bytes) {
    // A size mismatch alone proves the decoder merged or replaced bytes. Equal text means each
    // byte decoded to itself, so the pane can point at the recorded bytes instead of holding a
    // decoded copy.
    if (decoded.size() != bytes.size())
        return false;
    for (qsizetype i = 0; i < decoded.size(); ++i)
        if (decoded[i] != bytes[i])
            return false;
    return true;
}

} // namespace

// Views other than ASCII depend only on the dump layout option. In the ASCII view terminal colours
// take precedence over the encoding, and only UTF-8 needs decoding, so Latin-1 text falls to
// Plain. None is never returned.
TAppForm::RenderMode TAppForm::renderMode(ReadView view) const {
    if (view != ReadView::Ascii)
        return DumpLayout1->isChecked() ? RenderMode::Dump : RenderMode::Plain;
    if (TerminalColors1->isChecked())
        return RenderMode::Terminal;
    return textEncoding() == TextEncoding::Utf8 ? RenderMode::Utf8 : RenderMode::Plain;
}

// All of PendingReceived is shown in one pane edit, cut at the read times queued in
// m_pendingReadTimes. The edit's lambda hands editText the lowest pane position it touched.
void TAppForm::showPending(ReadView view, bool logging) {
    const RenderMode mode = renderMode(view);
    const bool stamping = Timestamps1->isChecked();
    // Raw and text logging exclude each other: raw logging writes the whole batch once, as bytes,
    // before any rendering.
    const bool rawLog = logging && LogRaw1->isChecked();
    const bool textLog = logging && !rawLog;
    if (rawLog)
        LogKaydetRaw(PendingReceived.toLatin1(), QStringLiteral("incoming"));
    // What the pane shows, for the incoming log; built only while logging.
    QString shown;
    // A view into PendingReceived, so it must stay unchanged until the edit returns.
    const QStringView pending(PendingReceived);

    // Terminal lines get their stamp when they start, and are logged once they end: only what
    // is asked for is built.
    if (stamping)
        m_paneTarget.linePrefix = [this] { return ReceiveStamper::stamp(m_lineTime); };
    else
        m_paneTarget.linePrefix = nullptr;
    if (textLog)
        m_paneTarget.lineDone = [&shown](const QString& line) { shown += line; };
    else
        m_paneTarget.lineDone = nullptr;

    Memo1->editText([&](PaneText& text) -> qsizetype {
        // Starts at the pane's old end. Each piece can only lower it to where its own change
        // began.
        qsizetype changed = text.size();
        // The batch's start in the pane's record. A piece at offset `from` in the batch lies at
        // record + from.
        const qsizetype record = text.recordBytes(pending);
        // Switched before anything is shown, so bytes held for the old mode are flushed under that
        // mode.
        if (mode != m_renderMode)
            changeRenderMode(text, mode);
        // An empty pane counts as ending in a break, so no leading CR LF is added to it.
        const auto lastChar = [&] { return text.size() ? text.at(text.size() - 1) : u'\n'; };

        // Each read's bytes with the time it was read (only while stamping).
        const auto showPiece = [&](qsizetype from, qsizetype to, const QDateTime& readTime) {
            const QStringView bytes = pending.sliced(from, to - from);
            const qsizetype at = record + from;
            switch (mode) {
            case RenderMode::Terminal: {
                // The unstamped path passes an invalid time, and the clock stands in for it.
                m_lineTime = readTime.isValid() ? readTime : m_env.clock();
                QString decoded;
                qsizetype raw = at;
                if (textEncoding() == TextEncoding::Utf8) {
                    decoded = m_utf8.decode(bytes.toLatin1());
                    // When decoding changed anything, the screen gets the decoded text with -1 as
                    // its record position. Otherwise it gets the raw bytes with their place in the
                    // record.
                    if (!sameAsBytes(decoded, bytes))
                        raw = -1;
                }
                m_paneTarget.attach(text);
                m_screen.feed(raw >= 0 ? bytes : QStringView(decoded), raw);
                // detach reports the earliest position the screen changed while attached.
                changed = std::min(changed, m_paneTarget.detach());
                break;
            }
            case RenderMode::Dump:
                if (stamping) {
                    const QString lead = m_stamper.digitLead(readTime, view);
                    // A non-empty lead marks a new burst, which then gets its own rows under its
                    // stamp.
                    if (!lead.isEmpty()) { // a new burst: its own rows, under its stamp
                        QString line;
                        // A pane ending in "41 42" with no break gets CR LF first, so the stamp
                        // begins its own line.
                        if (text.size() && !isBreak(lastChar()))
                            line = QStringLiteral("\r\n");
                        line += ReceiveStamper::stamp(readTime).trimmed() + QStringLiteral("\r\n");
                        text.appendText(line);
                        if (textLog)
                            shown += line;
                    }
                }
                changed = std::min(changed, text.showRecorded(at, bytes.size(), view, true));
                if (textLog)
                    shown += ReadViewLine(bytes, view);
                break;
            case RenderMode::Utf8:
            case RenderMode::Plain: {
                QString decoded;
                QStringView chars = bytes;
                // True when the pane can refer to the record instead of copying text.
                bool recorded = true;
                if (mode == RenderMode::Utf8) {
                    decoded = m_utf8.decode(bytes.toLatin1());
                    recorded = sameAsBytes(decoded, bytes);
                    chars = decoded;
                }
                // Since `recorded` holds only when chars equals bytes, a and b are then byte
                // offsets too, and at + a points into the record.
                const auto keep = [&](qsizetype a, qsizetype b) {
                    const QStringView part = chars.sliced(a, b - a);
                    if (recorded)
                        text.showRecorded(at + a, b - a, view);
                    else
                        text.appendText(part);
                    if (textLog)
                        shown +=
                            view == ReadView::Ascii ? part.toString() : ReadViewLine(part, view);
                };
                if (stamping) {
                    // Stamps and other added text go to the first callback; ranges of chars to
                    // show go to keep.
                    m_stamper.renderParts(
                        readTime, chars, view,
                        [&](QStringView added) {
                            text.appendText(added);
                            if (textLog)
                                shown += added;
                        },
                        keep);
                } else if (!chars.isEmpty()) {
                    keep(0, chars.size());
                    // The stamper is told what the pane last ended with, which is the last
                    // character in the ASCII view and a space in the other views.
                    m_stamper.shownUnstamped(view == ReadView::Ascii ? chars.last(1)
                                                                     : QStringView(u" "));
                }
                break;
            }
            case RenderMode::None:
                break;
            }
        };

        if (!stamping) {
            // Unstamped, the whole batch is one piece with no read time.
            showPiece(0, pending.size(), QDateTime());
        } else {
            // Text with no read time of its own takes this tick's.
            const qsizetype unmarked =
                m_pendingReadTimes.isEmpty() ? pending.size() : m_pendingReadTimes.first().first;
            if (unmarked > 0)
                showPiece(0, unmarked, m_env.clock());
            for (qsizetype i = 0; i < m_pendingReadTimes.size(); ++i) {
                const auto& [from, readTime] = m_pendingReadTimes[i];
                const qsizetype to = i + 1 < m_pendingReadTimes.size()
                                         ? m_pendingReadTimes[i + 1].first
                                         : pending.size();
                // Skips empty ranges, such as two read times that start at the same offset.
                if (to > from)
                    showPiece(from, to, readTime);
            }
        }
        return changed;
    });
    m_paneTarget.lineDone = nullptr; // it refers to `shown`
    // Nothing is logged for a tick that showed nothing.
    if (textLog && !shown.isEmpty())
        LogKaydet(shown, QStringLiteral("incoming"));
}

// The order matters: flushDecoder reads m_renderMode, so the old mode flushes first, and the new
// mode is recorded last.
void TAppForm::changeRenderMode(PaneText& text, RenderMode mode) {
    // Bytes held for a character that never came are shown for what they are.
    if (m_renderMode == RenderMode::Utf8 || m_renderMode == RenderMode::Terminal)
        flushDecoder(text);
    // An empty pane counts as ended.
    const bool ended = !text.size() || isBreak(text.at(text.size() - 1));
    // Terminal lines and dump rows start on a line of their own.
    if (!ended && (mode == RenderMode::Terminal || mode == RenderMode::Dump))
        text.appendText(u"\r\n");
    // Restarted after the break is added, so the screen's line begins on the fresh line.
    if (mode == RenderMode::Terminal)
        m_screen.restartLine();
    // Stamped text after another mode starts afresh, as after a switch of view.
    if (text.size()) {
        const QChar last = text.at(text.size() - 1);
        // The stamper learns the pane's last character, as it does after a switch of view.
        m_stamper.shownUnstamped(QStringView(&last, 1));
    }
    m_renderMode = mode;
}

// Returns the position from which the pane changed. The pane's size means nothing changed, which
// matches the value showPending starts from.
qsizetype TAppForm::flushDecoder(PaneText& text) {
    if (!m_utf8.pending())
        return text.size();
    const QString rest = m_utf8.flush();
    if (m_renderMode == RenderMode::Terminal) {
        m_paneTarget.attach(text);
        // Flushed text is fed with -1, since it is not the recorded bytes.
        m_screen.feed(rest, -1);
        return m_paneTarget.detach();
    }
    const qsizetype from = text.size();
    text.appendText(rest);
    return from;
}

void TAppForm::flushReceived() {
    // The pane is edited only when the decoder holds bytes.
    if (m_utf8.pending())
        Memo1->editText([this](PaneText& text) { return flushDecoder(text); });
}

void TAppForm::resetRendering() {
    m_utf8.reset();
    m_screen.reset();
    m_paneTarget.reset();
    // renderMode never returns None, so the next showPending always runs changeRenderMode.
    m_renderMode = RenderMode::None;
}

void TAppForm::setupPaneTarget() {
    Memo1->setColorResolver(&TerminalPalette::color);
}

void TAppForm::SaveRaw1Click() {
    if (m_paneJob)
        return showPaneJobProgress();
    const QString path = chooseSavePath();
    // Checked again, since a job may have started while the save path was being chosen.
    if (path.isEmpty() || m_paneJob)
        return;
    runPaneJob(new PaneTextJob(*Memo1, path, this, PaneTextJob::Content::Record));
}

std::function<QByteArray(QStringView)> TAppForm::paneTextEncoder() const {
    // Latin-1 gets no encoder (a null function); any other encoding is written as UTF-8.
    if (textEncoding() == TextEncoding::Latin1)
        return nullptr;
    return [](QStringView text) { return encodeText(text, TextEncoding::Utf8); };
}

void TAppForm::applyPaneFixedPitch() {
    // Fixed pitch is used exactly when renderMode would choose Dump.
    Memo1->setFixedPitch(DumpLayout1->isChecked() && readView() != ReadView::Ascii);
}
