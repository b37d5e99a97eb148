#pragma once

// Where the maker's web services live: the host (or host:port) from the environment variable
// BREVANE_WEB_HOST, else the one built in; empty when there is none, and then no request is
// made and pages open from the bundled help.

#include <QString>
#include <QUrl>

QString webHost();

// The update check's script on the web host.
inline constexpr QLatin1String ServiceScript("/php/check2.php");

// Whether an address that came from the service (over the network, perhaps over plain http)
// may be opened: only a web page (http or https) with a host, read strictly; never a file, a
// program's own scheme or a relative name; and never with user information before its host
// ("http://name:password@host/", even an empty "http://@host/"), which can make the address
// look like another host's.
bool isSafeServiceLink(const QUrl& url);
