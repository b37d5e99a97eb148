// The update check's reply, as any text a host may answer: a reply is valid only with a
// result line of 0 or 1 and never when it begins with "ERROR"; its version and URL are single
// lines; and a well-formed reply gives back exactly the version and URL it carries. The bytes
// are decoded first as a host's Content-Type declares them, as they come off the network. Only
// the first four lines are read, in place; the result is that of splitting the whole reply.

#include "fuzzinput.h"
#include "services/servicepost.h"
#include "services/updatecheck.h"

#include <QRegularExpression>

namespace {

bool singleLine(const QString& s) {
    return !s.contains(u'\r') && !s.contains(u'\n');
}

// The reply read as the program once read it, split whole at every break: reading only the
// first four lines in place must give the same.
UpdateReply splitWhole(const QString& text) {
    UpdateReply reply;
    if (text.startsWith(QLatin1String("ERROR")))
        return reply;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (lines.size() < 4)
        return reply;
    const QString result = elementValue(lines[3], QStringLiteral("result"));
    if (result != QLatin1String("0") && result != QLatin1String("1"))
        return reply;
    reply.valid = true;
    reply.version = elementValue(lines[0], QStringLiteral("version"));
    reply.url = elementValue(lines[1], QStringLiteral("url"));
    return reply;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const QByteArray contentType = in.bytes();
    const QByteArray body = in.bytes();
    const QString reply = decodeReplyBody(body, contentType);
    if (!contentType.toLower().contains("charset"))
        FUZZ_CHECK(reply == QString::fromUtf8(body), "no charset, yet not read as UTF-8");
    const UpdateReply parsed = parseUpdateReply(reply);
    const UpdateReply whole = splitWhole(reply);
    FUZZ_CHECK(parsed.valid == whole.valid && parsed.version == whole.version &&
                   parsed.url == whole.url,
               "read in place %d %s %s, split whole %d %s %s", parsed.valid,
               fuzzShow(parsed.version).constData(), fuzzShow(parsed.url).constData(), whole.valid,
               fuzzShow(whole.version).constData(), fuzzShow(whole.url).constData());
    if (parsed.valid) {
        FUZZ_CHECK(!reply.startsWith(QLatin1String("ERROR")), "an ERROR reply counted");
        FUZZ_CHECK(singleLine(parsed.version) && singleLine(parsed.url), "a break in %s or %s",
                   fuzzShow(parsed.version).constData(), fuzzShow(parsed.url).constData());
    }

    // A reply as the service writes it, around any version and URL without line breaks.
    QString version = in.text(), url = in.text();
    version.remove(u'\r').remove(u'\n');
    url.remove(u'\r').remove(u'\n');
    const QString result = in.byte() & 1 ? QStringLiteral("1") : QStringLiteral("0");
    const QString wellFormed = QStringLiteral("<version>") + version +
                               QStringLiteral("</version>\r\n<url>") + url +
                               QStringLiteral("</url>\r\n<howmany>3</howmany>\r\n<result>") +
                               result + QStringLiteral("</result>\r\n");
    const UpdateReply good = parseUpdateReply(wellFormed);
    FUZZ_CHECK(good.valid, "%s", fuzzShow(wellFormed).constData());
    FUZZ_CHECK(good.version == version && good.url == url, "read %s and %s from %s",
               fuzzShow(good.version).constData(), fuzzShow(good.url).constData(),
               fuzzShow(wellFormed).constData());
    return 0;
}
