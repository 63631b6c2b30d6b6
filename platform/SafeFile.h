// Opening and replacing files without being fooled by what sits at a path: a
// FIFO that would block an open for ever, a device whose size reads 0, a
// folder, a symlink loop, or a file swapped between a check and the open.
//
//   QString why;
//   const int fd = OpenForReading(path, ReadableKind::RegularFile, &why);
//   if (fd < 0) ... "cannot read 'x.png': it is a FIFO, not a regular file"
//
//   SaveFileAtomically(path, [&](QIODevice& out, QString* why) { ... }, &why);
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

enum class ReadableKind {
    RegularFile,         // pictures and documents
    RegularFileOrPipe,   // scripts: also a FIFO or a pipe (process substitution)
};

// Opens path read-only (close-on-exec) in one step with the check of what was
// opened, so nothing can be swapped in between: anything but the kinds allowed
// is refused at once, without blocking. Returns the descriptor, or -1 with
// *reason ("it is a folder", "it is a FIFO, not a regular file", "No such
// file or directory", ...). A FIFO is returned only once a writer has opened
// it, so reading it up to end-of-file gets everything written.
int OpenForReading(const QString& path, ReadableKind kind, QString* reason);

// Reads a descriptor to its real end (read() returning 0), at most maxBytes.
// False with *reason on a read error or when there is more than maxBytes.
bool ReadToEnd(int fd, qint64 maxBytes, QByteArray* bytes, QString* reason);

// Why a write to path would be refused before any byte is written: the path
// (after following symlinks) is a folder, FIFO, device or socket, or a file
// that is read-only. Empty when it may be written.
QString WriteRefusal(const QString& path);

// Writes a file through write() into a temporary file beside it and renames
// that over the target only when everything is on disk, so the older file
// stays whole if anything fails. A symlink is followed (the link stays, the
// file it names gets the content); a file keeps its permissions (and, for
// root, its owner); a target that is not a regular file or is read-only is
// refused. False with *reason naming the system's cause ("No space left on
// device", "Permission denied") or write()'s own.
//
// The temporary file is ".NAME.PID.XXXXXX" (PID: this process): one left by
// a process that no longer runs (killed with SIGKILL) is removed by the next
// save of the same file.
bool SaveFileAtomically(const QString& path, const std::function<bool(QIODevice& out, QString* reason)>& write,
                        QString* reason);

// For a program that a signal may end while it saves: SIGINT, SIGTERM and
// SIGHUP (those not ignored when it started) remove the temporary files of
// saves in progress, then end the program as the signal would.
void RemoveTemporaryFilesOnSignals();
