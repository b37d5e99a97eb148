/*
 * Tests the settings store, which parses INI-style text into sections of key/value entries,
 * answers string and integer lookups with a caller's default, and serializes back to UTF-8 text
 * with a byte-order mark and CRLF line ends. The first group drives Parse, ReadString, ReadInteger
 * and Serialize on bytes in memory, so the path given to the constructor is never opened. The
 * fixture group gives each test a temporary folder and runs Load and UpdateFile against real
 * files. It checks the FileError they return (false on success, with text and sysErrno otherwise),
 * which files are kept aside, and that no stray temporaries are left behind.
 */
#include "app/settingsstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "support/files.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The UTF-8 byte-order mark; every serialized store starts with it, even an empty one.
const QByteArray kBom("\xEF\xBB\xBF");

// Lists every entry of a folder, hidden and system ones included, sorted by name, so a stray
// temporary or backup file shows up in an equality check.
QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Returns 0 when stat fails; no test expects mode 0, so a vanished file fails its check rather
// than passing.
mode_t permissionBits(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // 07777 keeps the rwx bits plus setuid, setgid and sticky, and drops the file-type bits of
    // st_mode.
    return st.st_mode & 07777;
}

} // namespace

// Each row: a file as a user might have edited it, and what one lookup must give.
TEST(SettingsStoreParse, ReadsHandEditedFiles) {
    // One table row: a label for the failure message, the raw bytes to parse, and the section and
    // key to look up.
    struct Case {
        const char* what;
        QByteArray file;
        const char* section;
        const char* key;
        QString expected; // "DEF" is the default passed in
    };
    // Shared by three rows: [Settings] appears twice, the second time in capitals, with [Other]
    // between. The repeat must not override Port, must not add Parity, and must not let its lines
    // fall into [Other].
    const QByteArray twice =
        "[Settings]\nPort=COM2\n[Other]\nX=1\n[SETTINGS]\nPort=COM7\nParity=ODD\n";
    const Case cases[] = {
        {"comments and blank lines are ignored",
         "; Port=COM8\r\n\r\n[Settings]\r\n;Port=COM9\r\nPort=COM2\r\n", "Settings", "Port",
         "COM2"},
        {"names compare without letter case", "[settings]\nport=COM3\n", "Settings", "Port",
         "COM3"},
        {"non-ASCII names compare without letter case", "[Ayarlar]\n\xC3\x84rger=1\n", "AYARLAR",
         "\xC3\xA4RGER", "1"},
        {"an empty value reads empty, not the default", "[Settings]\nPort=\n", "Settings", "Port",
         ""},
        {"a line without = reads as absent", "[Settings]\nPort\n", "Settings", "Port", "DEF"},
        {"a line without = does not hide a later value", "[Settings]\nPort\nPort=COM5\n",
         "Settings", "Port", "COM5"},
        {"the first of two equal keys counts", "[Settings]\nPort=COM2\nPORT=COM3\n", "Settings",
         "Port", "COM2"},
        {"lines before the first section are ignored", "Port=COM9\n[Settings]\nBaudRate=9600\n",
         "Settings", "Port", "DEF"},
        {"a repeated section keeps the first one's value", twice, "Settings", "Port", "COM2"},
        {"a repeated section adds no keys", twice, "Settings", "Parity", "DEF"},
        {"a repeated section's lines go nowhere else", twice, "Other", "Parity", "DEF"},
        {"white space and control characters are trimmed",
         "\t [ Settings ] \x01\n  Port \t=\t COM4 \x1f\r\n", "Settings", "Port", "COM4"},
        {"a non-breaking space is text, not trimmed", "[Settings]\nPort=\xC2\xA0X\n", "Settings",
         "Port", QString(QChar(0xA0)) + "X"},
        {"the value is everything after the first =", "[Settings]\nLogDirectory = /a=b \n",
         "Settings", "LogDirectory", "/a=b"},
        {"a lone CR ends a line", "[Settings]\rPort=COM6\rBaudRate=1\r", "Settings", "Port",
         "COM6"},
        {"a bracketed line is a section even with =", "[Settings]\n[Port=COM3]\n", "Settings",
         "Port", "DEF"},
        {"the byte-order mark is skipped", kBom + "[Settings]\r\nPort=COM7\r\n", "Settings", "Port",
         "COM7"},
        {"a file of only the byte-order mark is empty", kBom, "Settings", "Port", "DEF"},
        {"invalid UTF-8 does not disturb other lines", "[Settings]\nName=\xFF\xC3\nPort=COM1x\n",
         "Settings", "Port", "COM1x"},
        {"invalid UTF-8 after a UTF-8 mark becomes replacement characters",
         kBom + "[Settings]\nName=a\xFF", "Settings", "Name",
         QString("a") + QChar(QChar::ReplacementCharacter)},
        {"invalid UTF-8 without a mark is read as 8-bit text", "[Settings]\nName=j\xF6rg",
         "Settings", "Name", QStringLiteral("j\u00f6rg")},
        {"only the line that is not UTF-8 is read as 8-bit text",
         "[Settings]\nName=j\xF6rg\nCity=Z\xC3\xBCrich\n", "Settings", "City",
         QStringLiteral("Z\u00fcrich")},
        {"UTF-16 LE after its mark", QByteArray("\xFF\xFE[\0S\0]\0\n\0K\0=\0\xE9\0", 16), "S", "K",
         QStringLiteral("\u00e9")},
        {"UTF-16 BE after its mark", QByteArray("\xFE\xFF\0[\0S\0]\0\n\0K\0=\x20\xAC", 16), "S",
         "K", QStringLiteral("\u20ac")},
    };
    // A fresh store per row keeps the rows independent; nothing here touches the file system.
    for (const Case& c : cases) {
        SettingsStore store("unused");
        store.Parse(c.file);
        // Each lookup passes "DEF", so an expected "DEF" means no entry was found, while "" means
        // an entry was found with an empty value.
        EXPECT_EQ(store.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), "DEF"),
                  c.expected)
            << c.what;
    }
}

// ReadInteger must take the whole value as one signed 32-bit number, decimal or 0x/0X hex, with an
// optional sign; leading space, trailing text or overflow give the default.
TEST(SettingsStoreParse, ReadIntegerAcceptsOnlyWhole32BitNumbers) {
    // No valid row produces this default, so a fallback cannot pass for a parse.
    const int kDef = 4242;
    const struct {
        QString text;
        int expected;
    } cases[] = {
        {"100", 100},
        {"-5", -5},
        {"+7", 7},
        {"007", 7},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-0x10", -16},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"0x7FFFFFFF", INT_MAX},
        {"abc", kDef},
        {"", kDef},
        {"12abc", kDef},
        {"1.5", kDef},
        {"1 2", kDef},
        {" 12", kDef},
        {"99999999999", kDef},
        {"2147483648", kDef},
        {"-2147483649", kDef},
        {"0x80000000", kDef},
        {"123456789012345678901234567890", kDef},
        {"0x", kDef},
        {"-", kDef},
        {"0x1G", kDef},
        {QString::fromUtf8("\xD9\xA1\xD9\xA2"), kDef}, // Arabic-Indic digits are not decimal text
    };
    // Hex uses the same signed range as decimal: 0x7FFFFFFF is accepted, but 0x80000000 is above
    // INT_MAX and is rejected just like 2147483648.
    for (const auto& c : cases) {
        SettingsStore store("unused");
        // The text goes in through WriteString, not through the line reader. Because " 12" must
        // give the default, the stored value evidently keeps its leading space.
        store.WriteString("Settings", "SendPeriod", c.text);
        EXPECT_EQ(store.ReadInteger("Settings", "SendPeriod", kDef), c.expected)
            << c.text.toStdString();
    }

    SettingsStore store("unused");
    // A key line without '=' is not an entry, so ReadInteger still falls back.
    store.Parse("[Settings]\nSendPeriod\n");
    EXPECT_EQ(store.ReadInteger("Settings", "SendPeriod", kDef), kDef) << "valueless entry";
    EXPECT_EQ(store.ReadInteger("Other", "SendPeriod", kDef), kDef) << "absent section";
}

TEST(SettingsStoreWrite, RewriteKeepsUnknownPartsInPlaceAndDropsTheRest) {
    SettingsStore store("unused");
    // The input has a comment and a blank line before the first section, a lower-case section
    // name, spaces around '=', a valueless line, and a repeated [Settings] section.
    store.Parse("; my settings\r\n"
                "\r\n"
                "[settings]\r\n"
                "port = COM2\r\n"
                "BaudRate=9600\r\n"
                "OldFlag\r\n"
                "[Other]\r\n"
                "Key=1\r\n"
                "[Settings]\r\n"
                "Parity=ODD\r\n");
    store.WriteString("Settings", "Port", "COM3");      // in place, stored spelling kept
    store.WriteString("Settings", "Parity", "EVEN");    // new: the repeated section was dropped
    store.WriteInteger("Settings", "SendPeriod", -250); // decimal text
    store.WriteString("Settings", "OldFlag", "ON");     // a valueless line is not a key
    store.WriteString("New", "A", QString::fromUtf8("\xC3\xA7\xC4\xB1"));

    // Traced from the input: the leading comment and blank line are gone, and so is the whole
    // second [Settings]. The spaces around '=' are removed and OldFlag stays where it was. New
    // keys follow the section's last line in write order. Each section ends with a blank line, the
    // new section comes last, and the mark leads.
    const QByteArray expected = kBom + "[settings]\r\n"
                                       "port=COM3\r\n"
                                       "BaudRate=9600\r\n"
                                       "OldFlag\r\n"
                                       "Parity=EVEN\r\n"
                                       "SendPeriod=-250\r\n"
                                       "OldFlag=ON\r\n"
                                       "\r\n"
                                       "[Other]\r\n"
                                       "Key=1\r\n"
                                       "\r\n"
                                       "[New]\r\n"
                                       "A=\xC3\xA7\xC4\xB1\r\n"
                                       "\r\n";
    EXPECT_EQ(store.Serialize(), expected);
    // The written OldFlag=ON is found even though a valueless OldFlag line comes first.
    EXPECT_EQ(store.ReadString("Settings", "OldFlag", "DEF"), "ON");

    // Parsing the output and serializing it again must give identical bytes, so repeated saves are
    // stable.
    SettingsStore reread("unused");
    reread.Parse(expected);
    EXPECT_EQ(reread.Serialize(), expected);
}

// A huge or random file must not crash; what is kept must write back as text that reads back
// the same. (A quadratic reader would take minutes here and hit the suite's time-out.)
TEST(SettingsStoreParse, HugeAndBinaryInputsLoad) {
    // 10 MiB of random bytes from a fixed seed, so every run parses the same input.
    const qsizetype kSize = 10 * 1024 * 1024;
    QList<quint32> noise(kSize / 4);
    QRandomGenerator(12345).fillRange(noise.data(), noise.size());
    QByteArray junk(reinterpret_cast<const char*>(noise.constData()), kSize);
    // Plenty of section headers and entries amid the noise.
    for (qsizetype i = 0; i + 40 < kSize; i += 997) {
        // Pieces go in every 997 bytes. Two of every three are one of 5000 section headers, so
        // names repeat; the third is an entry with a control character in its key and bytes in its
        // value that are not UTF-8. The bound i + 40 keeps each piece inside the buffer.
        const QByteArray piece = i % 3 ? "\n[S" + QByteArray::number(i % 5000) + "]\r"
                                       : QByteArray("\na\x01=\xFF\xFE;x\n");
        junk.replace(i, piece.size(), piece);
    }

    // 2 MB of distinct sections: enough for a quadratic repeated-section check to take minutes.
    QByteArray distinct;
    // About 2 MiB of unique [S<n>] sections, each holding K=V<n>.
    for (int i = 0; distinct.size() < kSize / 5; ++i)
        distinct += "[S" + QByteArray::number(i) + "]\r\nK=V" + QByteArray::number(i) + "\r\n";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeBytes(dir.filePath("settings.ini"), junk);

    SettingsStore store(dir.filePath("settings.ini"));
    // Not text: read as far as it goes, the original kept aside.
    EXPECT_TRUE(store.Load().text.endsWith(".unreadable\"."));
    // Whatever Load kept must serialize to text that parses and serializes to the same bytes.
    const QByteArray once = store.Serialize();
    SettingsStore again("unused");
    again.Parse(once);
    EXPECT_EQ(again.Serialize(), once);

    store.Parse(distinct);
    // S12345 exists only in the distinct text; the lower-case "k" still finds K.
    EXPECT_EQ(store.ReadString("S12345", "k", "DEF"), "V12345");
}

// Each test gets its own temporary folder, removed with the fixture; path() names a file in it,
// settings.ini by default.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& relative = "settings.ini") const {
        return m_dir.filePath(relative);
    }

    QTemporaryDir m_dir;
};

TEST_F(SettingsFileTest, MissingFileStartsEmptyAndFirstWriteCreatesIt) {
    SettingsStore store(path());
    // Load discards this write: a missing file gives no error and an empty store, so the lookup
    // gets its default and Serialize gives only the mark.
    store.WriteString("Settings", "Port", "COM9");
    EXPECT_FALSE(store.Load());
    EXPECT_EQ(store.ReadString("Settings", "Port", "COM1"), "COM1");
    EXPECT_EQ(store.Serialize(), kBom);

    store.WriteString("Settings", "LogDirectory", "/home/u/Desktop");
    // UpdateFile writes the whole store and creates the file if needed; its error text is printed
    // only when it fails.
    const SettingsStore::FileError err = store.UpdateFile();
    EXPECT_FALSE(err) << err.text.toStdString();
    EXPECT_EQ(readBytes(path()), kBom + "[Settings]\r\nLogDirectory=/home/u/Desktop\r\n\r\n");
    // Only settings.ini remains, so any temporary used while writing is gone.
    EXPECT_EQ(folderEntries(m_dir.path()), QStringList{"settings.ini"}) << "no temporary left over";
}

TEST_F(SettingsFileTest, LoadReadsTheFileWrittenBefore) {
    // SendPeriod=abc is not a number, so ReadInteger gives 100, while X= gives "" rather than
    // "DEF".
    writeBytes(path(), kBom + "[Settings]\r\nPort=COM4\r\nSendPeriod=abc\r\n[Other]\r\nX=\r\n");
    SettingsStore store(path());
    EXPECT_FALSE(store.Load());
    EXPECT_EQ(store.ReadString("Settings", "Port", "COM1"), "COM4");
    EXPECT_EQ(store.ReadInteger("Settings", "SendPeriod", 100), 100);
    EXPECT_EQ(store.ReadString("Other", "X", "DEF"), "");
}

// Each row puts something in place of settings.ini that cannot be read; it must survive, moved
// aside, while the store starts empty and the next write creates a fresh file.
TEST_F(SettingsFileTest, AFileThatCannotBeReadIsMovedAsideNeverOverwritten) {
    // Each row: a label, how to put the unreadable thing at the path, the reason Load should
    // quote, and the errno it should report.
    const struct {
        const char* what;
        std::function<void(const QString&)> make;
        const char* reason;
        int sysErrno;
    } cases[] = {
        {"a folder", [](const QString& p) { QDir().mkpath(p + "/inside"); }, "Is a directory",
         EISDIR},
        {"a FIFO, which must not block",
         [](const QString& p) { ::mkfifo(QFile::encodeName(p).constData(), 0600); },
         "Not a regular file.", 0},
        {"no read permission",
         [](const QString& p) {
             writeBytes(p, "[Settings]\nPort=COM4\n");
             QFile::setPermissions(p, QFileDevice::WriteOwner);
         },
         "Permission denied", EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sysErrno == EACCES && geteuid() == 0)
            continue; // root reads files regardless of their permission bits
        QTemporaryDir dir;
        const QString file = dir.filePath("settings.ini");
        // An existing settings.ini.unreadable must survive, so the new backup takes the suffix
        // .unreadable.2.
        writeBytes(file + ".unreadable", "an earlier one");
        c.make(file);
        // The time and kind are recorded to prove the original was renamed, not copied or
        // recreated.
        const QDateTime modified = QFileInfo(file).lastModified();
        const bool wasFolder = QFileInfo(file).isDir();

        SettingsStore store(file);
        store.WriteString("Settings", "Port", "COM9");
        const SettingsStore::FileError err = store.Load();
        const QString kept = file + ".unreadable.2";
        QString expected = "Cannot read file \"" + file + "\". " + c.reason;
        // A full stop follows the reason only when it lacks one, as in the FIFO row.
        if (!expected.endsWith('.'))
            expected += '.';
        expected += " It is kept as \"" + kept + "\", and the settings start from their defaults.";
        EXPECT_EQ(err.text, expected);
        EXPECT_EQ(err.sysErrno, c.sysErrno);
        EXPECT_EQ(store.ReadString("Settings", "Port", "COM1"), "COM1");
        EXPECT_EQ(QFileInfo(kept).lastModified(), modified);
        EXPECT_EQ(QFileInfo(kept).isDir(), wasFolder);
        EXPECT_EQ(readBytes(file + ".unreadable"), "an earlier one");

        // With the original moved away, this save creates a fresh settings.ini holding only the
        // latest write.
        store.WriteString("Settings", "Port", "COM5");
        EXPECT_FALSE(store.UpdateFile());
        EXPECT_EQ(readBytes(file), kBom + "[Settings]\r\nPort=COM5\r\n\r\n");
    }
}

// Bytes that are not text of a known encoding: what can be read is used, and the original is
// copied aside before the first write turns it into UTF-8.
TEST_F(SettingsFileTest, AFileNotDecodedWholeIsCopiedAsideFirst) {
    // One byte in LogDirectory is not valid UTF-8. As the parse table shows, that line is read as
    // 8-bit text and the others as UTF-8.
    const QByteArray latin1 = "[Settings]\r\nLogDirectory=/home/j\xF6rg\r\nPort=COM4\r\n";
    writeBytes(path(), latin1);
    SettingsStore store(path());
    // The text is read and used, but Load still reports an error because it could not decode all
    // of it, and it copies the original aside unchanged.
    const SettingsStore::FileError err = store.Load();
    EXPECT_EQ(err.text, "Cannot read file \"" + path() +
                            "\" whole: it is not valid UTF-8 or UTF-16 text. What could be read "
                            "is used; the file as it was is kept as \"" +
                            path() + ".unreadable\".");
    EXPECT_EQ(readBytes(path() + ".unreadable"), latin1);
    EXPECT_EQ(store.ReadString("Settings", "LogDirectory", ""), QStringLiteral("/home/j\u00f6rg"));
    EXPECT_EQ(store.ReadString("Settings", "Port", ""), "COM4");

    store.WriteString("Settings", "Port", "COM5");
    EXPECT_FALSE(store.UpdateFile());
    EXPECT_EQ(readBytes(path()),
              kBom + "[Settings]\r\nLogDirectory=/home/j\xC3\xB6rg\r\nPort=COM5\r\n\r\n");
    EXPECT_EQ(readBytes(path() + ".unreadable"), latin1);

    // UTF-16 with its mark is text: read whole, nothing kept aside, written back as UTF-8.
    QTemporaryDir other;
    const QString utf16 = other.filePath("settings.ini");
    // Text with a UTF-16 LE mark decodes whole, so Load reports no error and nothing is kept
    // aside.
    QStringEncoder encode(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    writeBytes(utf16, encode.encode(QStringLiteral("[Settings]\r\nPort=COM\u00e9\r\n")));
    SettingsStore fromUtf16(utf16);
    EXPECT_FALSE(fromUtf16.Load());
    EXPECT_EQ(fromUtf16.ReadString("Settings", "Port", ""), QStringLiteral("COM\u00e9"));
    EXPECT_FALSE(fromUtf16.UpdateFile());
    EXPECT_EQ(readBytes(utf16), kBom + "[Settings]\r\nPort=COM\xC3\xA9\r\n\r\n");
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files), QStringList{"settings.ini"});

    // Lone surrogates: names that differ only there are one name, as they will be written, so
    // the store holds what it writes and the next read gives the same settings.
    const QString broken = other.filePath("broken.ini");
    QStringEncoder again(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    writeBytes(broken, again.encode(QStringLiteral("[S") + QChar(0xD800) + "]\r\nA=1\r\nK" +
                                    QChar(0xDC00) + "=x\r\nK" + QChar(0xDC01) + "=y\r\n[S" +
                                    QChar(0xD801) + "]\r\nB=2\r\n"));
    SettingsStore lossy(broken);
    // This text does not decode cleanly, so Load reports an error.
    EXPECT_TRUE(lossy.Load());
    const QString section = QStringLiteral("S\uFFFD");
    EXPECT_EQ(lossy.ReadString(section, "A", ""), "1");
    EXPECT_EQ(lossy.ReadString(section, QStringLiteral("K\uFFFD"), ""), "x");
    EXPECT_EQ(lossy.ReadString(section, "B", ""), "");
    lossy.WriteString(section, "A", "3");
    // After the save, the file decodes whole: a fresh Load reports nothing and serializes to the
    // same bytes.
    EXPECT_FALSE(lossy.UpdateFile());
    SettingsStore reread(broken);
    EXPECT_FALSE(reread.Load());
    EXPECT_EQ(reread.Serialize(), lossy.Serialize());
}

// When the unreadable file cannot even be set aside (here its name has no room for the
// suffix), it is left alone: the run keeps its settings in memory and never writes the file.
TEST_F(SettingsFileTest, AFileThatCannotBeSetAsideIsLeftAloneAndTheRunIsMemoryOnly) {
    // A 250-character name leaves no room for the ".unreadable" suffix, so the file cannot be
    // renamed or copied aside.
    const QString longName = path(QString(250, 's'));
    for (bool decodable : {false, true}) {
        SCOPED_TRACE(decodable ? "read but not decoded" : "not read");
        // Clears what the previous pass left at this name.
        QFile::remove(longName);
        QDir(longName).removeRecursively();
        if (decodable)
            writeBytes(longName, "[Settings]\nPort=COM\xFF\n");
        else
            ASSERT_TRUE(QDir().mkpath(longName + "/inside"));

        SettingsStore store(longName);
        const SettingsStore::FileError err = store.Load();
        EXPECT_TRUE(err.text.endsWith("(File name too long), so it is left as it is and this run "
                                      "keeps its settings in memory only."))
            << err.text.toStdString();
        // Once a store is memory-only, UpdateFile reports success but writes nothing, and
        // DeleteFile removes nothing; the value is still served from memory.
        EXPECT_TRUE(store.memoryOnly());
        store.WriteString("Settings", "Port", "COM5");
        EXPECT_FALSE(store.UpdateFile());
        store.DeleteFile();
        EXPECT_EQ(store.ReadString("Settings", "Port", ""), "COM5");
        // The original is checked afterwards to prove it was left as it was.
        if (decodable)
            EXPECT_EQ(readBytes(longName), "[Settings]\nPort=COM\xFF\n");
        else
            EXPECT_TRUE(QFileInfo(longName + "/inside").isDir());
    }
}

// A value with a line break would end its line and start others (a section of its own,
// perhaps): the store refuses it and keeps what it had.
TEST_F(SettingsFileTest, ValuesWithLineBreaksAreRefused) {
    SettingsStore store(path());
    // WriteString returns true when the value is accepted.
    ASSERT_TRUE(store.WriteString("Settings", "LogDirectory", "/logs"));
    ASSERT_FALSE(store.UpdateFile());
    const QByteArray before = readBytes(path());
    // Each bad string holds a CR or LF and is tried as a value, a key and a section name. A lone
    // CR counts because the parser ends lines on it.
    for (const QString& bad : {QString("path\n[Other]\nz"), QString("/logs\n"), QString("a\rb")}) {
        EXPECT_FALSE(store.WriteString("Settings", "LogDirectory", bad));
        EXPECT_FALSE(store.WriteString("Settings", bad, "x"));
        EXPECT_FALSE(store.WriteString(bad, "LogDirectory", "x"));
    }
    // The refused writes leave the earlier value, and the file saved before is unchanged.
    EXPECT_EQ(store.ReadString("Settings", "LogDirectory", ""), "/logs");
    ASSERT_FALSE(store.UpdateFile());
    EXPECT_EQ(readBytes(path()), before);
}

// Each row makes the file impossible to create; the store keeps the new value and the folder
// is left exactly as it was.
TEST_F(SettingsFileTest, WriteFailureNamesFileAndReasonAndChangesNothing) {
    // A regular file named plain, and a non-empty folder at taken/settings.ini, set up the ENOTDIR
    // and EISDIR rows.
    writeBytes(path("plain"), "not a folder");
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("taken/settings.ini/inside"));
    const struct {
        const char* what;
        QString file;
        int sysErrno;
        const char* reason;
    } cases[] = {
        {"missing folder", path("missing/settings.ini"), ENOENT, "No such file or directory"},
        {"parent is a regular file", path("plain/settings.ini"), ENOTDIR, "Not a directory"},
        {"target is a folder", path("taken/settings.ini"), EISDIR, "Is a directory"},
    };
    for (const auto& c : cases) {
        // Lists the fixture folder and taken/, so a temporary left in either by a failed save is
        // caught.
        const QStringList before = folderEntries(m_dir.path()) + folderEntries(path("taken"));
        SettingsStore store(c.file);
        store.WriteString("Settings", "Port", "COM3");
        const SettingsStore::FileError err = store.UpdateFile();
        // A create failure quotes the reason with no full stop added.
        EXPECT_EQ(err.text, "Cannot create file \"" + c.file + "\". " + c.reason) << c.what;
        EXPECT_EQ(err.sysErrno, c.sysErrno) << c.what;
        EXPECT_EQ(store.ReadString("Settings", "Port", "COM1"), "COM3") << c.what;
        EXPECT_EQ(folderEntries(m_dir.path()) + folderEntries(path("taken")), before) << c.what;
    }

    // The next change tries again and succeeds once the folder exists.
    SettingsStore store(path("missing/settings.ini"));
    store.WriteString("Settings", "Port", "COM3");
    // The first save fails because missing/ does not exist. The second comes after mkdir with no
    // new write, and it succeeds with the value the store kept.
    ASSERT_TRUE(store.UpdateFile());
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("missing"));
    EXPECT_FALSE(store.UpdateFile());
    EXPECT_EQ(readBytes(path("missing/settings.ini")), store.Serialize());
}

TEST_F(SettingsFileTest, ReadOnlyFolderLeavesOldFileUntouched) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QByteArray old = kBom + "[Settings]\r\nPort=COM1\r\n\r\n";
    writeBytes(path(), old);
    // With mode 0555, settings.ini can still be read, but nothing can be created, renamed or
    // removed in the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0555), 0);

    SettingsStore store(path());
    ASSERT_FALSE(store.Load());
    store.WriteString("Settings", "Port", "COM2");
    // The folder mode is restored before any check, so a failed expectation cannot leave a folder
    // that the temporary directory fails to remove.
    const SettingsStore::FileError err = store.UpdateFile();
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);

    // The save fails at creating a file; settings.ini keeps its old bytes and nothing appears
    // beside it.
    EXPECT_EQ(err.text, "Cannot create file \"" + path() + "\". Permission denied");
    EXPECT_EQ(err.sysErrno, EACCES);
    EXPECT_EQ(readBytes(path()), old);
    EXPECT_EQ(folderEntries(m_dir.path()), QStringList{"settings.ini"});
}

TEST_F(SettingsFileTest, NewFileFollowsUmaskAndRewriteKeepsPermissions) {
    // umask 027 clears group write and all bits for others, so the new file is expected to be
    // 0640. The old mask is restored before any assertion can return early.
    const mode_t oldMask = ::umask(027);
    SettingsStore store(path());
    store.WriteString("Settings", "Port", "COM2");
    const bool created = !store.UpdateFile();
    const mode_t createdMode = permissionBits(path());
    ::umask(oldMask);
    ASSERT_TRUE(created);
    EXPECT_EQ(createdMode, mode_t(0640));

    // Once the file is 0604, a rewrite must keep that mode rather than apply the umask again.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0604), 0);
    store.WriteString("Settings", "Port", "COM3");
    ASSERT_FALSE(store.UpdateFile());
    EXPECT_EQ(permissionBits(path()), mode_t(0604));
}

TEST_F(SettingsFileTest, SymlinkedFileStaysALink) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("dotfiles"));
    writeBytes(path("dotfiles/brevane.ini"), "[Settings]\nPort=COM1\n");
    // settings.ini becomes a symlink to a file in dotfiles/.
    ASSERT_TRUE(QFile::link(path("dotfiles/brevane.ini"), path()));

    SettingsStore store(path());
    ASSERT_FALSE(store.Load());
    store.WriteString("Settings", "Port", "COM2");
    ASSERT_FALSE(store.UpdateFile());

    // The save writes through the link: settings.ini stays a link, the target holds the new bytes,
    // and no temporary is left beside the target.
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(readBytes(path("dotfiles/brevane.ini")), store.Serialize());
    EXPECT_EQ(folderEntries(path("dotfiles")), QStringList{"brevane.ini"});
}

// Two running copies each hold their own store; every write replaces the whole file.
TEST_F(SettingsFileTest, LastWriterWinsForEveryKey) {
    SettingsStore first(path());
    first.WriteString("Settings", "BaudRate", "9600");
    first.WriteString("Settings", "Parity", "NO");
    ASSERT_FALSE(first.UpdateFile());

    SettingsStore second(path());
    // The second store loads BaudRate 9600 and Parity NO.
    ASSERT_FALSE(second.Load());

    first.WriteString("Settings", "BaudRate", "19200");
    ASSERT_FALSE(first.UpdateFile());
    second.WriteString("Settings", "Parity", "EVEN");
    // The first store saves 19200. The second then saves its whole store, which still holds 9600
    // and now EVEN, so the first store's BaudRate change is lost.
    ASSERT_FALSE(second.UpdateFile());

    SettingsStore reader(path());
    ASSERT_FALSE(reader.Load());
    EXPECT_EQ(reader.ReadString("Settings", "BaudRate", "DEF"), "9600");
    EXPECT_EQ(reader.ReadString("Settings", "Parity", "DEF"), "EVEN");
}
