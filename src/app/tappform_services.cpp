// The main window's side of the maker's web services: the update check's timer and menu item,
// the update pop-up, Online Help, and opening pages for every window.

#include "app/icons.h"
#include "app/startupvalues.h"
#include "app/tappform.h"
#include "base/messageboxservice.h"
#include "base/shippedfiles.h"
#include "i18n/translate.h"
#include "i18n/translationkeys.h"
#include "services/checkerstore.h"
#include "services/servicepost.h"
#include "services/tchecker.h"
#include "services/tnewver.h"
#include "services/webhost.h"

#include <QAction>
#include <QDesktopServices>
#include <QTimer>

namespace {

// Each post's timeout, passed to postWithRetry.
constexpr int kCheckTimeoutMs = 10000;

// The timer and the menu item both build the folder here, so they read and write the same store.
QString checkerStoreFolder(const QString& configHome) {
    const StartupValues& values = startupValues();
    return CheckerStore::folderFor(configHome, values.CompanyName, values.MainCaption);
}

} // namespace

void TAppForm::connectServiceHandlers() {
    connect(TimerChecker, &QTimer::timeout, this, &TAppForm::TimerCheckerTimer);
    connect(UpdateNotifications1, &QAction::triggered, this, &TAppForm::UpdateNotifications1Click);
    connect(Help2, &QAction::triggered, this, &TAppForm::Help2Click);
}

QString TAppForm::serviceHost() const {
    // An injected host takes precedence over webHost() even when it is empty, which then means
    // there is no web host.
    return m_env.webHost ? *m_env.webHost : webHost();
}

std::function<void(const QUrl&)> TAppForm::pageOpener() const {
    // The opener and message service are captured by value, so the returned function does not
    // refer back to this window.
    return [open = m_env.openUrl, messages = m_env.messages](const QUrl& url) {
        // The injected opener replaces QDesktopServices; either one returns whether the page
        // opened.
        if (open ? open(url) : QDesktopServices::openUrl(url))
            return;
        // No browser or opener installed: a link that does nothing looks broken, so give the
        // address to the user to open by hand. The detail text can be selected and copied.
        const QString address = url.toDisplayString(QUrl::PreferLocalFile);
        // Without a message service, a failed open shows nothing.
        if (messages)
            messages->showMessage(MessageIcon::Warning, Translate(TranslationKeys::kWarning),
                                  Translate(TranslationKeys::kCannotOpenAddress) +
                                      QStringLiteral("\n\n") + address,
                                  address);
    };
}

// The first tick builds and starts the checker and returns. Later ticks only poll it, and once it
// is done the timer stops and the outcome is applied once.
void TAppForm::TimerCheckerTimer() {
    if (!m_checker) {
        const StartupValues& values = startupValues();
        const QString host = serviceHost();
        CheckerSetup setup;
        setup.storeFolder = checkerStoreFolder(m_env.configHome);
        setup.mainCaption = values.MainCaption;
        setup.shortVersion = values.ShortVersion;
        setup.haveWebHost = !host.isEmpty();
        // Without an injected clock, the current local date is used.
        setup.today = (m_env.clock ? m_env.clock() : QDateTime::currentDateTime()).date();
        setup.localeName = m_env.localeName;
        // Captures the host by value, so the post keeps the host found at this tick.
        setup.post = [host](const QStringList& fields) {
            return postWithRetry(host, ServiceScript, fields, kCheckTimeoutMs,
                                 kUpdateCheckReplyLimit);
        };
        m_checker = std::make_shared<TChecker>();
        m_checker->start(std::move(setup));
        return;
    }
    if (!m_checker->CheckFinished())
        return;

    TimerChecker->stop();
    const CheckOutcome& outcome = m_checker->outcome();
    UpdateNotifications1->setEnabled(true);
    // An outcome with ShowUpdate 0 unticks the menu item; any other value leaves the tick as it
    // is.
    if (outcome.ShowUpdate == 0)
        UpdateNotifications1->setChecked(false);
    // No second pop-up is made while NewVer still exists.
    if (!outcome.UpdatePopupWanted || NewVer)
        return;

    NewVerContent content;
    content.productName = startupValues().ProductName;
    content.newVersion = outcome.NewVersion;
    content.downloadUrl = outcome.DownloadURL;
    const QString host = serviceHost();
    content.homePage = sitePageUrl(host, QStringLiteral("https"), QStringLiteral("/"),
                                   m_env.programFile, QStringLiteral("index.html"));
    content.programIcon = brevaneIcon(QStringLiteral("brevane"));
    content.closeIcon = brevaneIcon(QStringLiteral("close"));
    content.openUrl = pageOpener();
    NewVer = new TNewVer(std::move(content), this);
}

void TAppForm::UpdateNotifications1Click() {
    // The action has already flipped its tick; the new tick is the value to keep. It takes
    // effect at the next start.
    CheckerStore store(checkerStoreFolder(m_env.configHome));
    // If the store cannot be opened, the new tick is not saved and no message is shown.
    if (store.open().ok)
        store.writeString(QStringLiteral("ShowUpdate"), UpdateNotifications1->isChecked()
                                                            ? QStringLiteral("1")
                                                            : QStringLiteral("0"));
}

void TAppForm::Help2Click() {
    QString name = startupValues().ProductName;
    // Only ASCII A to Z is lowercased and only spaces become hyphens, so "My Tool" gives the page
    // /help/my-tool/.
    for (QChar& c : name) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
        else if (c == QLatin1Char(' '))
            c = QLatin1Char('-');
    }
    const QUrl page =
        sitePageUrl(serviceHost(), QStringLiteral("https"), QStringLiteral("/help/") + name + '/',
                    m_env.programFile, QStringLiteral("index.html"));
    pageOpener()(page);
}
