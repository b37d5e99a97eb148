/*
 * Builds the parts of a feedback post: trimControls and isValidEmail check the user's input,
 * feedbackText and feedbackFields assemble the form fields, and feedbackReplyOk judges the
 * script's answer. Only feedbackPostTo reaches the network, by wrapping postWithRetry in a closure
 * that the caller runs with those fields.
 */
#include "services/feedbackrequest.h"

// The width must be defined before pcre2.h is included; it selects the 8-bit API, so the address
// is matched as UTF-8 bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace {

const QString kLikeText = QStringLiteral("I like it!");
const QString kDislikeText = QStringLiteral("I dislike it!");

QString choiceText(const QString& english, const QString& caption) {
    if (caption == english)
        return english;
    return english + QStringLiteral(" (") + caption + QLatin1Char(')');
}

// These deleters free the PCRE2 objects on every early return in isValidEmail.
struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

} // namespace

QString trimControls(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Below 0x21 covers the space and every C0 control; an all-blank text leaves begin equal to
    // end, giving an empty slice.
    while (begin < end && text.at(begin).unicode() < 0x21)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() < 0x21)
        --end;
    return text.sliced(begin, end - begin);
}

bool isValidEmail(const QString& email) {
    static constexpr char kPattern[] =
        R"(^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$)";
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // Compiled per call: the check runs once per send, and nothing is shared between threads.
    // DOLLAR_ENDONLY keeps "$" from accepting a trailing line break: the whole text must match.
    const std::unique_ptr<pcre2_code, CodeDeleter> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                      PCRE2_DOLLAR_ENDONLY, &errorCode, &errorOffset, nullptr));
    // A pattern that fails to compile counts as an invalid address.
    if (!code)
        return false;
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!data)
        return false;
    const QByteArray subject = email.toUtf8();
    // NOTEMPTY refuses an empty match; pcre2_match gives a negative value for no match and for
    // errors alike.
    return pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                       static_cast<PCRE2_SIZE>(subject.size()), 0, PCRE2_NOTEMPTY, data.get(),
                       nullptr) >= 0;
}

QString feedbackText(FeedbackChoice choice, const QString& likeCaption,
                     const QString& dislikeCaption, const QString& memoText) {
    QString text;
    // With FeedbackChoice::None the field holds only the trimmed memo.
    if (choice == FeedbackChoice::Like)
        text = choiceText(kLikeText, likeCaption) + QLatin1Char('\r');
    else if (choice == FeedbackChoice::Dislike)
        text = choiceText(kDislikeText, dislikeCaption) + QLatin1Char('\r');
    return text + trimControls(memoText);
}

QStringList feedbackFields(const QString& mainCaption, const QString& shortVersion,
                           const QString& feedback, const QString& email) {
    QStringList fields{QStringLiteral("cmd=feedback"), QStringLiteral("appname=") + mainCaption,
                       QStringLiteral("version=") + shortVersion,
                       QStringLiteral("feedback=") + feedback};
    if (!email.isEmpty())
        fields << QStringLiteral("email=") + email;
    return fields;
}

bool feedbackReplyOk(const QString& reply) {
    // Line breaks are control characters, so however the lines are split and joined again,
    // the reply is "OK" exactly when it is "OK" between blanks and control characters: read
    // in place, without a copy.
    QStringView text(reply);
    while (!text.isEmpty() && text.front().unicode() < 0x21)
        text = text.sliced(1);
    while (!text.isEmpty() && text.back().unicode() < 0x21)
        text.chop(1);
    return text == QLatin1String("OK");
}

FeedbackPost feedbackPostTo(const QString& host, const PostOptions& options) {
    // The lambda holds its own copies of host and options, so the closure does not depend on the
    // caller's variables.
    return [host, options](const QStringList& fields, int timeoutMs) {
        if (host.isEmpty()) {
            PostResult none;
            none.error = QStringLiteral("no web host");
            return none;
        }
        return postWithRetry(host, FeedbackScript, fields, timeoutMs, kFeedbackReplyLimit, options);
    };
}
