// The terminal screen over any received text: the same shown text and attributes however the
// input is cut into feeds, never more characters shown than were received, only the current
// line edited and never a line's prefix, line starts and ends in turn, no CR but before an LF,
// and text passed with a raw offset exactly the received characters there.
// Input: the received bytes (the first piece), then one byte per feed giving its length; with
// no such bytes, the text is fed one character at a time.

#include "fuzzinput.h"
#include "receive/terminalscreen.h"

#include <vector>

namespace {

class CheckingTarget : public TerminalTarget {
public:
    // `received` is the text fed; `bytes`: one character per byte, so offsets are given.
    CheckingTarget(const QString& received, bool bytes) : m_received(received), m_bytes(bytes) {}

    QString text;
    std::vector<TextAttr> attrs;
    qsizetype prefixes = 0;

    qsizetype size() const override { return text.size(); }
    void append(QStringView t, qsizetype raw, TextAttr attr) override {
        checkRaw(t, raw);
        FUZZ_CHECK(m_lineOpen || !t.contains(u'\n'), "a break of a line that did not start");
        text += t;
        attrs.insert(attrs.end(), t.size(), attr);
    }
    void overwrite(qsizetype pos, QStringView t, qsizetype raw, TextAttr attr) override {
        FUZZ_CHECK(pos >= m_editableFrom && pos + t.size() <= text.size(),
                   "overwrite of [%lld, %lld) in a text of %lld editable from %lld", (long long)pos,
                   (long long)(pos + t.size()), (long long)text.size(), (long long)m_editableFrom);
        checkRaw(t, raw);
        for (qsizetype i = 0; i < t.size(); ++i) {
            text[pos + i] = t[i];
            attrs[pos + i] = attr;
        }
    }
    void truncate(qsizetype pos) override {
        FUZZ_CHECK(pos >= m_editableFrom && pos <= text.size(),
                   "truncate at %lld of a text of %lld editable from %lld", (long long)pos,
                   (long long)text.size(), (long long)m_editableFrom);
        text.truncate(pos);
        attrs.resize(pos);
    }
    void lineStarting() override {
        FUZZ_CHECK(!m_lineOpen, "a line started twice");
        text += u'#';
        attrs.emplace_back();
        ++prefixes;
        m_editableFrom = text.size();
        m_lineOpen = true;
    }
    void lineEnded() override {
        FUZZ_CHECK(m_lineOpen && text.endsWith(u'\n'), "a line ended without its break");
        m_lineOpen = false;
        m_editableFrom = text.size();
    }

private:
    void checkRaw(QStringView t, qsizetype raw) {
        FUZZ_CHECK(!t.isEmpty(), "empty text passed");
        if (raw < 0) {
            // Only blanks the screen makes (padding, erasing) have no received bytes.
            FUZZ_CHECK(!m_bytes || t.count(u' ') == t.size(), "received text without offset: %s",
                       fuzzShow(t.toString()).constData());
            return;
        }
        FUZZ_CHECK(m_bytes, "an offset for decoded text");
        FUZZ_CHECK(raw + t.size() <= m_received.size(), "offset %lld past the input",
                   (long long)raw);
        FUZZ_CHECK(QStringView(m_received).sliced(raw, t.size()) == t,
                   "text %s is not the input at %lld", fuzzShow(t.toString()).constData(),
                   (long long)raw);
    }

    const QString& m_received;
    const bool m_bytes;
    qsizetype m_editableFrom = 0;
    bool m_lineOpen = false;
};

struct Shown {
    QString text;
    std::vector<TextAttr> attrs;
    TextAttr attr;
    bool operator==(const Shown&) const = default;
};

Shown feedCut(const QString& input, const std::vector<qsizetype>& cuts, bool bytes) {
    CheckingTarget target(input, bytes);
    TerminalScreen screen(target);
    qsizetype from = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const qsizetype to = i < cuts.size() ? cuts[i] : input.size();
        screen.feed(QStringView(input).sliced(from, to - from), bytes ? from : -1);
        from = to;
    }
    FUZZ_CHECK(target.text.size() - target.prefixes <= input.size(),
               "%lld characters shown of %lld received",
               (long long)(target.text.size() - target.prefixes), (long long)input.size());
    for (qsizetype i = 0; i < target.text.size(); ++i)
        FUZZ_CHECK(target.text[i] != u'\r' ||
                       (i + 1 < target.text.size() && target.text[i + 1] == u'\n'),
                   "a CR not before an LF at %lld", (long long)i);
    return {target.text, target.attrs, screen.attr()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const QByteArray received = in.bytes();
    std::vector<qsizetype> lengths;
    while (!in.atEnd())
        lengths.push_back(in.byte());

    for (const bool bytes : {true, false}) {
        const QString input = bytes ? QString::fromLatin1(received) : QString::fromUtf8(received);
        std::vector<qsizetype> cuts;
        if (lengths.empty()) {
            for (qsizetype i = 1; i < input.size(); ++i)
                cuts.push_back(i);
        } else {
            // Empty feeds included: they must change nothing.
            qsizetype at = 0;
            for (const qsizetype length : lengths) {
                at += length;
                if (at > input.size())
                    break;
                cuts.push_back(at);
            }
        }
        const Shown whole = feedCut(input, {}, bytes);
        FUZZ_CHECK(feedCut(input, cuts, bytes) == whole, "%s shows otherwise in %zu pieces: %s",
                   fuzzShow(input).constData(), cuts.size() + 1, fuzzShow(whole.text).constData());
    }
    return 0;
}
