#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcEdid)

// What the console accepts as an EDID, the raw ".bin" file that holds one,
// the names proposed for such files, the folders remembered for them and the
// hexadecimal text in which an EDID is shown.
namespace EdidData {

// Outcome of the EDID check.
enum class Check {
    Valid,
    BadLength,   // neither 128 nor 256 bytes
    BadChecksum, // a 128-byte block whose bytes do not add up to 0 modulo 256
};

// An EDID is one or two 128-byte blocks; every block sums to 0 modulo 256.
// The length is judged before any sum is formed.
Check check(const QByteArray &data);
// The check of a whole EDID taken from a device or from a file. A base
// block that announces in its byte 126 more extension blocks than were read
// is incomplete: it fails as a length error before the check above is made.
Check checkRead(const QByteArray &data);

// Two upper-case hex digits and a blank per byte, a line feed after every
// 16th byte except the last.
QString hexText(const QByteArray &data);

// Proposed export path: folder, "EDID<port>-" and the local time
// "yyyy-MM-dd hh-mm-ss", ending in ".bin".
QString exportName(const QString &folder, int port, const QDateTime &now);

// The remembered folders ("EdidPath" in data/MainConfig.dat). A remembered
// folder that does not exist (as the default may not) yields the user's home
// folder.
enum class Folder { Import, Export };
QString folder(Folder which);
// Stores the folder part of path (up to and including its last "/"; empty
// when there is none) under the key of which, touching no other key.
void rememberFolder(Folder which, const QString &path);
// The folder part of path as stored.
QString folderOf(const QString &path);

// Reading an EDID file: only a regular file of 128 or 256 bytes is read,
// and never more than that.
enum class ReadResult {
    Ok,
    Missing,
    NotRegular, // a folder, pipe or device
    OpenFailed,
    Empty,
    BadLength, // neither 128 nor 256 bytes
};
ReadResult readFile(const QString &path, QByteArray *data);

// Writes the bytes as they are, nothing added; an existing file is replaced
// by exactly these bytes. False when the file cannot be written.
bool writeFile(const QString &path, const QByteArray &data);

// Card types whose ports take part in EDID copying and the built-in EDID
// choice (HDMI, DVI, HDBaseT and the HDMI halves of the mixed cards).
bool isEdidCapable(int cardType);

// Column and row header texts of the hex view, for the hex text's own
// fixed-pitch font: "00 01 ... 0F " and " 00\n 10\n ... F0 ".
QString columnHeaderText();
QString rowHeaderText();

} // namespace EdidData
