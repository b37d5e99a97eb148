#pragma once

// The traffic log's files: what is received and sent, appended as UTF-8 (no byte-order mark)
// to two dated files a day in a folder the user chooses, "yyyy-mm-dd incoming.txt" and
// "yyyy-mm-dd outgoing.txt"; a raw log holds the bytes of the line themselves, in files named
// the same way with ".bin". Each append is written as it is, with nothing added; the file is
// opened and closed for every append. An append is written whole or not at all: when the disk
// fills part way, the file is cut back to where it was. A failure is returned as a value, never
// shown here. Opening never waits for a reader: a FIFO (or any file that is not a regular
// file) in place of the day's file is refused at once. These calls may wait on a slow disk;
// the window reaches them only through TrafficLogWriter's thread.

#include <QByteArray>
#include <QDate>
#include <QString>

// Why an append was not written.
struct TrafficLogError {
    enum Kind {
        None,
        NoFolder,      // the folder text is empty
        FolderNotMade, // the folder (or one of its parents) could not be created
        NotOpened,     // the day's file could not be opened or created
        NotRegular,    // the day's file is something else than a regular file (a FIFO, say)
        NotWritten,    // the write failed part way (a full disk); the file was cut back
    } kind = None;
    int sysErrno = 0; // the system's reason, where there is one
    QString path;     // the folder or the file concerned
    explicit operator bool() const { return kind != None; }
};

// What a log file holds: text, as UTF-8 (".txt"), or the bytes of the line exactly (".bin").
enum class TrafficLogFormat { Text, Raw };

// The file of `kind` ("incoming" or "outgoing") in `format` for `date` in `directory`.
QString trafficLogPath(const QString& directory, const QDate& date, const QString& kind,
                       TrafficLogFormat format = TrafficLogFormat::Text);

// Appends `bytes` to that file, creating the directory (with its parents) and the file as
// needed.
TrafficLogError appendTrafficLog(const QString& directory, const QDate& date, const QString& kind,
                                 const QByteArray& bytes,
                                 TrafficLogFormat format = TrafficLogFormat::Text);
