/*
 * Checks that FeedbackStore keeps feedback entries in an SQLite file through closing and
 * reopening, and that FeedbackCsv turns entries into CSV text. The store tests add entries through
 * one store object, then read them back through a fresh one and compare every field but the id.
 * The CSV tests check single fields one at a time, then whole outputs: a CRLF-ended header and one
 * record per entry. They also check quoting, doubled quotes and the single-quote guard for fields
 * that start like formulas.
 */
#include "feedbackcsv.h"
#include "feedbackstore.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The id stays 0 because the store hands out ids itself. Every other field but email and text is
// fixed, so two entries differ only where a test makes them differ.
FeedbackEntry entry(std::string text, std::string email = {}) {
    return {0,     "2024-05-01T12:30:00Z", "127.0.0.1",    "TARNICK - Brevane",
            "2.0", std::move(email),       std::move(text)};
}

// The id is left out on purpose, since entries are written with id 0 and read back with the id the
// store gave them.
bool same(const FeedbackEntry& a, const FeedbackEntry& b) {
    return a.receivedUtc == b.receivedUtc && a.clientAddress == b.clientAddress &&
           a.appname == b.appname && a.version == b.version && a.email == b.email &&
           a.text == b.text;
}

TEST(FeedbackStore, KeepsEntriesAcrossReopeningExactlyAsGiven) {
    TempFolder folder;
    const std::string path = folder.file("feedback.sqlite");
    const FeedbackEntry written[] = {
        entry("I like it!\rGreat tool", "a@b.cd"),
        // Text that would end or rewrite the statement if it were pasted into SQL.
        entry("x'); DROP TABLE feedback; --"),
        entry("quote \" and ' and \\ and \u20ac\r\nsecond line"),
    };
    {
        // The first store goes out of scope at the closing brace, so the second open below can
        // only see what reached the file.
        auto store = FeedbackStore::open(path);
        ASSERT_TRUE(store) << store.error;
        std::int64_t lastId = 0;
        for (const auto& e : written) {
            const auto id = (*store.value)->add(e);
            ASSERT_TRUE(id) << id.error;
            // Ids must grow strictly with each add, starting above 0.
            EXPECT_GT(*id.value, lastId);
            lastId = *id.value;
        }
    }
    auto store = FeedbackStore::open(path);
    ASSERT_TRUE(store) << store.error;
    const auto read = (*store.value)->all();
    ASSERT_TRUE(read) << read.error;
    // all() must give entries back in the order they were added, since each one is compared by
    // index.
    ASSERT_EQ(read.value->size(), std::size(written));
    for (std::size_t i = 0; i < std::size(written); ++i)
        EXPECT_TRUE(same((*read.value)[i], written[i])) << i;
}

TEST(FeedbackStore, ReportsAFileItCannotOpen) {
    TempFolder folder;
    // The folder is never created, so opening has to fail, and the error message has to name the
    // path.
    const auto store = FeedbackStore::open(folder.file("no-such-folder/feedback.sqlite"));
    EXPECT_FALSE(store);
    EXPECT_NE(store.error.find("no-such-folder"), std::string::npos) << store.error;
}

TEST(FeedbackCsv, QuotesOnlyWhatNeedsIt) {
    // A lone CR forces quoting just as CRLF does, while a single quote is an ordinary character
    // here.
    const struct {
        const char* value;
        const char* field;
    } cases[] = {
        {"plain text", "plain text"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line1\r\nline2", "\"line1\r\nline2\""},
        {"cr\ronly", "\"cr\ronly\""},
        {"'single'", "'single'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeedbackCsv::field(c.value), c.field) << c.value;
}

// A spreadsheet runs a field starting with =, +, -, @, TAB or CR as a formula: each gets a
// single quote before it, and is quoted as well when it needs that.
TEST(FeedbackCsv, KeepsFormulasFromRunning) {
    // Only the first character counts, so "a=1", "1-2" and " =1" stay as they are. "=1,2" first
    // gets its single quote, and then the comma makes it quoted: "'=1,2" inside double quotes.
    const struct {
        const char* value;
        const char* field;
    } cases[] = {
        {"=HYPERLINK(\"http://x/\")", "\"'=HYPERLINK(\"\"http://x/\"\")\""},
        {"=1+1", "'=1+1"},
        {"+1", "'+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"=1,2", "\"'=1,2\""},
        {"a=1", "a=1"},
        {"1-2", "1-2"},
        {" =1", " =1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeedbackCsv::field(c.value), c.field) << c.value;

    // The formula guard covers every text column: appname, version, email and feedback each get a
    // quote prefix. The id and the timestamp stay bare.
    std::vector<FeedbackEntry> entries = {entry("=cmd|' /C calc'!A0", "-x@y.z")};
    entries[0].appname = "@app";
    entries[0].version = "+2";
    entries[0].id = 1;
    std::ostringstream out;
    FeedbackCsv::write(entries, out);
    // The feedback field is only prefixed, not quoted, because its single quotes, pipe and bang
    // need no quoting.
    EXPECT_EQ(out.str(),
              "id,received_utc,client_address,appname,version,email,feedback\r\n"
              "1,2024-05-01T12:30:00Z,127.0.0.1,'@app,'+2,'-x@y.z,'=cmd|' /C calc'!A0\r\n");
}

TEST(FeedbackCsv, WritesAHeaderAndOneRecordPerEntry) {
    std::vector<FeedbackEntry> entries = {entry("Great, \"really\"\r\ngreat", "a@b.cd"),
                                          entry("short")};
    entries[0].id = 1;
    entries[1].id = 2;
    std::ostringstream out;
    FeedbackCsv::write(entries, out);
    // The first text holds a comma, double quotes and CRLF, so it is wrapped and its quotes
    // doubled. The second entry's empty email becomes an empty field between two commas.
    EXPECT_EQ(out.str(), "id,received_utc,client_address,appname,version,email,feedback\r\n"
                         "1,2024-05-01T12:30:00Z,127.0.0.1,TARNICK - Brevane,2.0,a@b.cd,"
                         "\"Great, \"\"really\"\"\r\ngreat\"\r\n"
                         "2,2024-05-01T12:30:00Z,127.0.0.1,TARNICK - Brevane,2.0,,short\r\n");
}

} // namespace
