#include "services/webhost.h"

QString webHost() {
    QString host = qEnvironmentVariable("BREVANE_WEB_HOST");
    if (host.isEmpty())
        host = QStringLiteral(BREVANE_WEB_HOST);
    return host;
}

bool isSafeServiceLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'));
}
