/*
 * Checks ServiceOptions::parse, which takes an argument list and gives either the options or an
 * error message. One test sets every option on the command line and reads each one back. Another
 * test feeds argument lists that must each be refused. A third writes a config file whose settings
 * act as defaults that the command line overrides, and whose errors name the line they are on. The
 * last checks that the usage text names every option and mentions the CSV formula guard.
 */
#include "serviceoptions.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(ServiceOptions, ReadsTheCommandLine) {
    // Values come either as the next argument or after "=", as "--https-port=0" shows. Port 0 is
    // accepted for both ports.
    const auto o = ServiceOptions::parse({"--bind",
                                          "localhost",
                                          "--http-port",
                                          "0",
                                          "--https-port=0",
                                          "--cert",
                                          "c.pem",
                                          "--key",
                                          "k.pem",
                                          "--db",
                                          "f.sqlite",
                                          "--latest-version",
                                          "2.1",
                                          "--download-url",
                                          "https://127.0.0.1:9/dl/",
                                          "--help-dir",
                                          "/srv/help",
                                          "--port-file",
                                          "run/service.port",
                                          "--feedback-limit",
                                          "5",
                                          "--feedback-window",
                                          "60",
                                          "--export-feedback-csv"});
    // A failed parse carries its reason in error.
    ASSERT_TRUE(o) << o.error;
    EXPECT_EQ(o.value->bind, "localhost");
    EXPECT_EQ(o.value->httpPort, 0);
    EXPECT_EQ(o.value->httpsPort, 0);
    EXPECT_EQ(o.value->certFile, "c.pem");
    EXPECT_EQ(o.value->keyFile, "k.pem");
    EXPECT_EQ(o.value->dbFile, "f.sqlite");
    EXPECT_EQ(o.value->latestVersion, "2.1");
    EXPECT_EQ(o.value->downloadUrl, "https://127.0.0.1:9/dl/");
    EXPECT_EQ(o.value->helpDir, "/srv/help");
    EXPECT_EQ(o.value->portFile, "run/service.port");
    EXPECT_EQ(o.value->feedbackLimit, 5u);
    EXPECT_EQ(o.value->feedbackWindow, std::chrono::seconds(60));
    // --export-feedback-csv is a flag that takes no value.
    EXPECT_TRUE(o.value->exportCsv);
    EXPECT_FALSE(o.value->showUsage);
}

TEST(ServiceOptions, RefusesWhatItCannotUse) {
    // Each list must be refused on its own. The cases are a port above 65535, a port with trailing
    // letters, a negative port, --cert without --key, --db with no value, an unknown option, a
    // bare word, a version holding "<", a URL holding a newline, a window of 0 and a config file
    // that does not exist.
    const std::vector<std::vector<std::string>> cases = {
        {"--http-port", "65536"},
        {"--http-port", "80x"},
        {"--https-port", "-1"},
        {"--cert", "c.pem"},
        {"--db"},
        {"--colour", "red"},
        {"stray"},
        {"--latest-version", "2.1<"},
        {"--download-url", "a\nb"},
        {"--feedback-window", "0"},
        {"--config", "/no/such/file.conf"},
    };
    for (const auto& args : cases)
        EXPECT_FALSE(ServiceOptions::parse(args)) << args[0];
}

TEST(ServiceOptions, ConfigFileGivesDefaultsTheCommandLineOverrides) {
    TempFolder folder;
    const auto path = folder.file("service.conf").string();
    // Lines starting with "#" and blank lines are skipped. A key may have spaces on either side of
    // "=", and the leading and trailing spaces of a line are trimmed.
    std::ofstream(path) << "# advertised to every program\n"
                           "latest-version = 2.1\n"
                           "  download-url=https://127.0.0.1:9/download/  \n"
                           "\n"
                           "http-port = 9000\n";
    // --config comes after --http-port here, yet the command line's 9001 still beats the file's
    // 9000, so argument order does not decide the winner.
    const auto o = ServiceOptions::parse({"--http-port", "9001", "--config", path});
    ASSERT_TRUE(o) << o.error;
    EXPECT_EQ(o.value->latestVersion, "2.1");
    EXPECT_EQ(o.value->downloadUrl, "https://127.0.0.1:9/download/");
    EXPECT_EQ(o.value->httpPort, 9001);

    // A line with no "=" is an error, and the message places it with ":1:", its line number in the
    // file.
    std::ofstream(path) << "latest-version 2.1\n";
    const auto broken = ServiceOptions::parse({"--config", path});
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error.find(":1:"), std::string::npos) << broken.error;
}

TEST(ServiceOptions, HelpNamesEveryOption) {
    const std::string usage = ServiceOptions::usage();
    for (const char* option :
         {"--bind", "--http-port", "--https-port", "--cert", "--key", "--db", "--latest-version",
          "--download-url", "--help-dir", "--export-feedback-csv", "--feedback-limit",
          "--feedback-window", "--port-file", "--config", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // --help on its own parses without error and only sets showUsage.
    EXPECT_TRUE(ServiceOptions::parse({"--help"}).value->showUsage);
    // The export's guard against formulas, which changes what a maker reads.
    EXPECT_NE(usage.find("single quote"), std::string::npos) << usage;
}

} // namespace
