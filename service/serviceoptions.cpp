/*
 * Turns the command-line arguments, and any config files they name, into ServiceOptions, and stops
 * with a message at the first problem. parse() first splits the arguments into name/value pairs,
 * then reads every --config file, then applies the other pairs, so a command-line setting
 * overrides a file's whatever their order. apply() is the one place that knows each option name
 * and checks its value; readConfig() feeds it the trimmed name and value from each "name = value"
 * line. Checks that involve more than one option, or that the check reply needs, run last on the
 * combined result.
 */
#include "serviceoptions.h"

#include <charconv>
#include <fstream>
#include <optional>

namespace {

// The value must use every character and lie within low..high: "80" gives 80, while "80x", " 80",
// "+80" and "" give nothing, since from_chars takes no leading space or plus sign.
std::optional<long> number(const std::string& text, long low, long high) {
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// Strips spaces, tabs and carriage returns from both ends, so a config file with CRLF line ends
// still parses; text made only of these gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Applies one named setting; returns the reason it is refused, or empty text.
std::string apply(ServiceOptions& o, const std::string& name, const std::string& value) {
    // Both port options share this check, and 0 is allowed through to mean a free port.
    auto port = [&](int& target) -> std::string {
        const auto n = number(value, 0, 65535);
        if (!n)
            return "--" + name + " needs a port from 0 to 65535";
        target = static_cast<int>(*n);
        return {};
    };
    // Text options are taken as given, an empty value included, so "db =" sets an empty file name;
    // only the numeric options are checked here.
    if (name == "bind")
        o.bind = value;
    else if (name == "http-port")
        return port(o.httpPort);
    else if (name == "https-port")
        return port(o.httpsPort);
    else if (name == "cert")
        o.certFile = value;
    else if (name == "key")
        o.keyFile = value;
    else if (name == "db")
        o.dbFile = value;
    else if (name == "latest-version")
        o.latestVersion = value;
    else if (name == "download-url")
        o.downloadUrl = value;
    else if (name == "help-dir")
        o.helpDir = value;
    else if (name == "port-file")
        o.portFile = value;
    else if (name == "feedback-limit") {
        // The limit may range from 0 to 1000000, where 0 means no limit, as the message says.
        const auto n = number(value, 0, 1000000);
        if (!n)
            return "--feedback-limit needs a count (0 for no limit)";
        o.feedbackLimit = static_cast<std::size_t>(*n);
    } else if (name == "feedback-window") {
        // The window may be from one second up to 365 days (31536000 seconds); zero is refused.
        const auto n = number(value, 1, 86400 * 365);
        if (!n)
            return "--feedback-window needs a number of seconds";
        o.feedbackWindow = std::chrono::seconds(*n);
    } else
        return "unknown option --" + name;
    return {};
}

std::string readConfig(ServiceOptions& o, const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return "cannot read config file " + path;
    std::string line;
    // The count covers every line, blanks and comments included, so a message names the line as an
    // editor shows it.
    for (int number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        // "#" starts a comment only at the start of a trimmed line; a "#" after a value is part of
        // the value.
        if (line.empty() || line[0] == '#')
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            return path + ":" + std::to_string(number) + ": expected name = value";
        const std::string name = trimmed(line.substr(0, eq));
        // A file may not name another config file, so reading one never pulls in a second.
        if (name == "config")
            return path + ":" + std::to_string(number) + ": a config file cannot name another";
        if (std::string problem = apply(o, name, trimmed(line.substr(eq + 1))); !problem.empty())
            return path + ":" + std::to_string(number) + ": " + problem;
    }
    return {};
}

// The empty default passes; only "<", ">", CR and LF are refused.
bool fitsReplyLine(const std::string& value) {
    return value.find_first_of("<>\r\n") == std::string::npos;
}

} // namespace

Parsed<ServiceOptions> ServiceOptions::parse(const std::vector<std::string>& args) {
    using Result = Parsed<ServiceOptions>;
    ServiceOptions o;
    // Flags take no value; every other option takes the next argument or "--name=value".
    std::vector<std::pair<std::string, std::string>> settings;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only these exact spellings are flags: "--help=1" falls through, is split into name
        // "help" and value "1", and is then refused as an unknown option.
        if (arg == "--help" || arg == "-h") {
            o.showUsage = true;
            continue;
        }
        if (arg == "--export-feedback-csv") {
            o.exportCsv = true;
            continue;
        }
        // Anything that does not start with "--" is refused, and so is a bare "--"; "-h" is the
        // only short form.
        if (arg.rfind("--", 0) != 0 || arg.size() == 2)
            return Result::fail("unexpected argument " + arg);
        std::string name = arg.substr(2);
        std::string value;
        // "--name=value" splits at the first '='; otherwise the next argument is the value even
        // when it starts with "--", so "--db --help" sets db to "--help".
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return Result::fail("--" + name + " needs a value");
        }
        // Nothing is checked while collecting, so in "--bogus x --db" the missing value for --db
        // is reported before the unknown --bogus.
        settings.emplace_back(std::move(name), std::move(value));
    }
    // Config files are read in the order given, so a later file overrides an earlier one, and a
    // problem in any of them stops the parse.
    for (const auto& [name, value] : settings) {
        if (name == "config") {
            if (std::string problem = readConfig(o, value); !problem.empty())
                return Result::fail(problem);
        }
    }
    // Command-line settings are applied in order, so when an option is repeated the last one wins.
    for (const auto& [name, value] : settings) {
        if (name == "config")
            continue;
        if (std::string problem = apply(o, name, value); !problem.empty())
            return Result::fail(problem);
    }
    // Giving only one of certificate and key is refused; giving neither means no HTTPS.
    if (o.certFile.empty() != o.keyFile.empty())
        return Result::fail("--cert and --key go together");
    // This runs after both passes, so a version or URL taken from a config file is checked too.
    if (!fitsReplyLine(o.latestVersion) || !fitsReplyLine(o.downloadUrl))
        return Result::fail("--latest-version and --download-url cannot hold <, > or line breaks");
    return Result::ok(std::move(o));
}

std::string ServiceOptions::usage() {
    // The built version macro is spliced between two raw strings to show the default latest
    // version.
    return R"(Usage: brevane-service [options]

The reference web service for Brevane: answers the update check at /php/check2.php, stores
feedback posted to /php/feedback.php in SQLite, and serves the help pages.

Listening:
  --bind ADDRESS            address to listen on (default 127.0.0.1)
  --http-port PORT          HTTP port (default 8080; 0 picks a free port)
  --https-port PORT         HTTPS port (default 8443; 0 picks a free port)
  --cert FILE --key FILE    PEM certificate and private key; HTTPS runs only with both
  On start the service prints one line: listening http=PORT https=PORT (https=off without
  a certificate).
  --port-file FILE          once listening, also write that line to FILE (replacing it
                            whole, so a reader never sees half of it); removed on stop

Update check:
  --latest-version TEXT     version the check advertises (default: this service's own, )" BREVANE_SERVICE_VERSION
           R"()
                            the program shows its pop-up when this differs from its version
  --download-url URL        download page the pop-up links to (default: /download/ at the
                            --bind address and HTTP(S) port, never a host a request names;
                            none with --bind 0.0.0.0 or ::, so the program opens its home
                            page: give it for a public service)

Feedback:
  --db FILE                 SQLite file for feedback (default feedback.sqlite)
  --feedback-limit N        posts allowed per client address within the window (default 10;
                            0 for no limit)
  --feedback-window SECONDS length of that window (default 600)
  --export-feedback-csv     write all stored feedback as CSV to standard output and exit;
                            a field starting with =, +, -, @, TAB or CR gets a single quote
                            before it, so a spreadsheet shows it as text, never runs it

Pages:
  --help-dir FOLDER         folder with the help pages (default: share/brevane/help beside
                            the executable, else the help folder of the source tree)

Other:
  --config FILE             read options from FILE, one "name = value" a line
                            (latest-version = 2.1); the command line wins
  --help                    show this text and exit
)";
}
