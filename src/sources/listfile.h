#pragma once

#include "sources/listfilereader.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

class ListItems;
class MessageBoxes;
class QIODevice;

// Address-list files are read in pieces of this size, so a file of any size takes bounded memory
// besides the lines themselves.
inline constexpr qsizetype ListFileChunkSize = 1024 * 1024;

// The largest list file that is read: about a million addresses. Each line becomes an item of the
// window's list, and millions of them would take gigabytes and minutes of a window that does not
// answer.
inline constexpr qint64 ListFileSizeLimit = 64 * 1024 * 1024;

// The longest line that is read, in characters: browsers take no longer address.
inline constexpr qsizetype ListFileLineLimit = 2 * 1024 * 1024;

// How far the reading of one list file may go; the defaults are the program's.
struct ListFileOptions
{
    qint64 maxFileSize = ListFileSizeLimit;      // bytes
    qsizetype maxLineLength = ListFileLineLimit; // characters, as ListFileReader counts them
    qsizetype chunkSize = ListFileChunkSize;     // bytes read at a time
};

// Reads an address-list file from an open, blocking device to its end and hands over each line as
// soon as it is read, by the rules of ListFileReader. Failures are Failure exceptions naming
// fileName:
// - a device with a known size above maxFileSize throws Overflow before anything is read or handed
//   over; one that gives more than maxFileSize bytes all the same (it has no size, or grows while it
//   is read) throws Overflow once it does;
// - a line longer than maxLineLength throws Overflow naming its line number, once that many
//   characters of it are read;
// - a read error throws PathAccess.
// The lines handed over before a failure stay handed over. The device stays open.
void readListFile(QIODevice& device, const QString& fileName, const ListFileReader::LineHandler& onLine,
                  const ListFileOptions& options = {});

// Opens the file at path and reads it as above; the file is closed again on every way out. A file
// that cannot be opened throws Failure naming it: FileNotFound when it is missing, PermissionDenied
// when it may not be read, PathAccess for a folder and anything else. Blocks until the end (a named
// pipe blocks until someone writes to it).
void readListFile(const QString& path, const ListFileReader::LineHandler& onLine, const ListFileOptions& options = {});

// The address on one line of a list file as command-line tools read them: blanks around it dropped,
// a byte-order mark at its front too; an empty string for a blank line or one that starts with #.
QString listFileAddress(const QString& line);
// The addresses of the list file at path, so read; throws Failure as readListFile does.
QStringList listFileAddresses(const QString& path);

// The addresses in text that the user pastes or drops, read as a list file is (see
// listFileAddress), or, when the text is a sitemap or a feed, its pages.
QStringList addressesInText(const QString& text);

// The addresses of links dropped on the list: a link as it is, a local file read as a list file is
// (see listFileAddress), or, a sitemap or a feed, its pages. Throws Failure when a file cannot be read.
QStringList addressesDropped(const QList<QUrl>& links);

namespace Main {

// Appends every line of the address-list file at path to the end of list, one item per line, as the
// lines are read; a file that is a sitemap or a feed gives its pages instead. When FileExists(path)
// is false it shows "File not found" (no icon, the application's title) and adds nothing. Failing to
// open or read the file, or to append an item, throws Failure, and so does a file over the size limit
// (before anything is appended) or with an overlong line; the items appended until then stay. The file is closed on every way out.
void LoadListFile(ListItems& list, const QString& path, MessageBoxes& boxes, const ListFileOptions& options = {});

} // namespace Main
