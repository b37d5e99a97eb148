/*
 * Writes stored feedback entries as CSV, one escaped field at a time.
 */
#include "feedbackcsv.h"

// Example: "-1,2" gets a leading quote, "'-1,2", and then, since it holds a comma, is wrapped in
// double quotes.
std::string FeedbackCsv::field(std::string_view value) {
    std::string text;
    if (!value.empty() &&
        std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos)
        text = '\'';
    text.append(value);
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void FeedbackCsv::write(const std::vector<FeedbackEntry>& entries, std::ostream& out) {
    out << "id,received_utc,client_address,appname,version,email,feedback\r\n";
    for (const FeedbackEntry& e : entries) {
        out << e.id << ',' << field(e.receivedUtc) << ',' << field(e.clientAddress) << ','
            << field(e.appname) << ',' << field(e.version) << ',' << field(e.email) << ','
            << field(e.text) << "\r\n";
    }
}
