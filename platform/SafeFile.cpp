#include "platform/SafeFile.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary files being written, where a signal handler can find them:
// a fixed table of names (no allocation, no lock), each slot free (0), being
// filled in (1) or naming a file that exists (2).
constexpr int kTemporarySlots = 8;
struct TemporarySlot {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
TemporarySlot s_temporaries[kTemporarySlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

int KeepTemporaryName(const QByteArray& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kTemporarySlots; ++i) {
        int expected = 0;
        if (s_temporaries[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(s_temporaries[i].path, path.constData(), size_t(path.size()) + 1);
            s_temporaries[i].state.store(2);
            return i;
        }
    }
    return -1;   // more saves at once than slots: that one is not removed on a signal
}

void ForgetTemporaryName(int slot)
{
    if (slot >= 0)
        s_temporaries[slot].state.store(0);
}

// Only async-signal-safe calls: unlink, signal, raise.
extern "C" void RemoveTemporariesAndEnd(int signal)
{
    const int saved = errno;
    for (TemporarySlot& slot : s_temporaries) {
        if (slot.state.load() == 2)
            ::unlink(slot.path);
    }
    // Ended as the signal ends a program (the parent sees the signal):
    // delivered again with its default action once this handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = saved;
}

// Temporary files are named ".NAME.PID.XXXXXX" beside NAME: the process that
// writes one is in its name, so a later save of the same file can tell one
// left by a killed process (SIGKILL cannot be caught) from one still being
// written, and remove it.
QByteArray TemporaryPrefix(const QByteArray& name) { return '.' + name + '.'; }

void RemoveStaleTemporaries(const QByteArray& folder, const QByteArray& name)
{
    DIR* dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir)
        return;
    const QByteArray prefix = TemporaryPrefix(name);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (!entryName.startsWith(prefix))
            continue;
        // PID '.' six characters, nothing more.
        const QByteArray rest = entryName.mid(prefix.size());
        const qsizetype dot = rest.indexOf('.');
        if (dot <= 0 || rest.size() - dot - 1 != 6)
            continue;
        const QByteArray digits = rest.left(dot);
        if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const long long pid = digits.toLongLong();
        if (pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;   // its process is still there (or is another user's)
        const QByteArray path = folder + entryName;
        struct stat info;
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
    ::closedir(dir);
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a non-regular file is, for messages.
QString KindReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO, not a regular file");
    if (S_ISCHR(mode))
        return QStringLiteral("it is a character device, not a regular file");
    if (S_ISBLK(mode))
        return QStringLiteral("it is a block device, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a regular file");
    return QStringLiteral("it is not a regular file");
}

void CloseKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// Follows symlinks the way open() would, but stops at the last one's target
// even where that does not exist yet (writing there creates it).
bool ResolveLinks(QByteArray path, QByteArray* resolved, QString* reason)
{
    // Each pass follows one link; after 40 of them the path counts as a loop, so a link to itself
    // ends with ELOOP.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info;
        if (::lstat(path.constData(), &info) != 0) {
            if (errno == ENOENT) {
                *resolved = path;
                return true;
            }
            *reason = SystemReason(errno);
            return false;
        }
        if (!S_ISLNK(info.st_mode)) {
            *resolved = path;
            return true;
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (length < 0) {
            *reason = SystemReason(errno);
            return false;
        }
        // readlink() adds no terminator and returns the length, so the zero-filled rest is cut off
        // before the name is used.
        target.truncate(length);
        if (!target.startsWith('/')) {
            // A relative target counts from the link's own folder: /a/b/link naming c.png becomes
            // /a/b/c.png, while a link given without a folder stays relative to the working
            // directory.
            const qsizetype slash = path.lastIndexOf('/');
            target = (slash >= 0 ? path.left(slash + 1) : QByteArray()) + target;
        }
        path = target;
    }
    *reason = SystemReason(ELOOP);
    return false;
}

// Writes straight to a descriptor and keeps the system's cause of the first
// failure (QFile reports a short write on a full disk as no error at all).
class DescriptorWriter : public QIODevice {
public:
    // The descriptor is borrowed: SaveFileAtomically closes it. Unbuffered, so no bytes are left
    // here when it calls fsync().
    explicit DescriptorWriter(int fd) : m_fd(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    int SystemError() const { return m_error; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        qint64 written = 0;
        // write() may take only part of the data, so the loop goes on from there. Once set,
        // m_error stays, and later calls return -1 without writing.
        while (written < size && m_error == 0) {
            const ssize_t n = ::write(m_fd, data + written, size_t(size - written));
            if (n < 0 && errno == EINTR)
                continue;
            // A write that takes nothing yet reports no error would repeat for ever, so it counts
            // as a full disk.
            if (n <= 0)
                m_error = n < 0 ? errno : ENOSPC;
            else
                written += n;
        }
        return m_error ? -1 : written;
    }

private:
    int m_fd;
    int m_error = 0;
};

mode_t CurrentUmask()
{
    // The mask can only be read by setting one, so the second call puts the old value back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

int OpenForReading(const QString& path, ReadableKind kind, QString* reason)
{
    const QByteArray local = QFile::encodeName(path);
    if (local.isEmpty()) {
        *reason = SystemReason(ENOENT);
        return -1;
    }
    // Non-blocking: opening a FIFO must not wait for a writer before we know
    // it is one. O_NOCTTY: a terminal never becomes ours.
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *reason = SystemReason(errno);
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        *reason = SystemReason(errno);
        CloseKeepingErrno(fd);
        return -1;
    }
    const bool pipe = S_ISFIFO(info.st_mode);
    if (!S_ISREG(info.st_mode) && !(pipe && kind == ReadableKind::RegularFileOrPipe)) {
        *reason = KindReason(info.st_mode);
        ::close(fd);
        return -1;
    }
    // O_NONBLOCK was needed for the open alone; left on, reading a pipe that has no data yet would
    // fail with EAGAIN instead of waiting.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *reason = SystemReason(errno);
        CloseKeepingErrno(fd);
        return -1;
    }
    if (pipe) {
        // Until a writer has come, read() would report end-of-file at once;
        // poll() waits for it (and then for data or its end).
        struct pollfd wait = {fd, POLLIN, 0};
        int ready;
        do
            ready = ::poll(&wait, 1, -1);
        while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            *reason = SystemReason(errno);
            CloseKeepingErrno(fd);
            return -1;
        }
    }
    return fd;
}

bool ReadToEnd(int fd, qint64 maxBytes, QByteArray* bytes, QString* reason)
{
    bytes->clear();
    constexpr qint64 kChunk = 1 << 16;
    struct stat info;
    // The spare chunk leaves room for the last read, the one returning 0, so a file of the stated
    // size needs no second allocation.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes)
        bytes->reserve(qsizetype(info.st_size) + kChunk);
    for (;;) {
        // Checked before each read, so the content can pass the limit by at most one chunk. With
        // maxBytes 10, an 11-byte file is refused on the second pass, while a 10-byte one goes on,
        // reads 0 and succeeds.
        if (bytes->size() > maxBytes) {
            *reason = QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
            return false;
        }
        const qsizetype used = bytes->size();
        if (bytes->capacity() < used + kChunk)
            bytes->reserve(qMax(2 * bytes->capacity(), used + kChunk));   // doubling: linear in the size
        bytes->resize(used + kChunk);
        const ssize_t got = ::read(fd, bytes->data() + used, size_t(kChunk));
        if (got < 0) {
            // Drops the unfilled chunk, so that a retry starts at the same offset.
            bytes->resize(used);
            if (errno == EINTR)
                continue;
            *reason = SystemReason(errno);
            return false;
        }
        bytes->resize(used + got);
        if (got == 0)
            return true;
    }
}

QString WriteRefusal(const QString& path)
{
    QByteArray target;
    QString reason;
    if (!ResolveLinks(QFile::encodeName(path), &target, &reason))
        return reason;
    struct stat info;
    // A missing target is no refusal, since saving creates it; whether its folder allows that
    // shows only at mkostemp().
    if (::stat(target.constData(), &info) != 0)
        return errno == ENOENT ? QString() : SystemReason(errno);
    if (!S_ISREG(info.st_mode))
        return KindReason(info.st_mode);
    // By its mode bits, so that root (whom access() lets write anything) is
    // refused too.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return QStringLiteral("it is read-only");
    if (::access(target.constData(), W_OK) != 0)
        return SystemReason(errno);
    return QString();
}

bool SaveFileAtomically(const QString& path, const std::function<bool(QIODevice& out, QString* reason)>& write,
                        QString* reason)
{
    const QString refusal = WriteRefusal(path);
    if (!refusal.isEmpty()) {
        *reason = refusal;
        return false;
    }
    QByteArray target;
    if (!ResolveLinks(QFile::encodeName(path), &target, reason))
        return false;
    struct stat existing;
    const bool exists = ::stat(target.constData(), &existing) == 0;

    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? target.left(slash + 1) : QByteArray();
    const QByteArray name = target.mid(slash + 1);
    RemoveStaleTemporaries(folder, name);
    QByteArray temporary = folder + TemporaryPrefix(name) + QByteArray::number(qlonglong(::getpid())) + ".XXXXXX";
    // Blocked while the file is made and its name noted, so a signal in
    // between cannot leave it unnamed for the handler.
    sigset_t ending, previous;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    const int made = errno;
    const int slot = fd >= 0 ? KeepTemporaryName(temporary) : -1;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) {
        *reason = SystemReason(made);
        return false;
    }
    const auto removeTemporary = [&] {
        ::unlink(temporary.constData());
        ForgetTemporaryName(slot);
    };
    const auto fail = [&](const QString& why) {
        ::close(fd);
        removeTemporary();
        *reason = why;
        return false;
    };
    // The new file gets what the old one had, or what a plain create gives.
    const mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (::fchmod(fd, mode) != 0)
        return fail(SystemReason(errno));
    if (exists && ::geteuid() == 0 && (existing.st_uid != 0 || existing.st_gid != 0)) {
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0)
            return fail(SystemReason(errno));
    }

    QString why;
    DescriptorWriter out(fd);
    const bool written = write(out, &why);
    if (out.SystemError() != 0)
        return fail(SystemReason(out.SystemError()));   // the system's cause beats the writer's guess
    if (!written)
        return fail(why.isEmpty() ? QStringLiteral("the picture could not be encoded") : why);
    if (::fsync(fd) != 0)
        return fail(SystemReason(errno));
    if (::close(fd) != 0) {
        *reason = SystemReason(errno);
        removeTemporary();
        return false;
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        *reason = SystemReason(errno);
        removeTemporary();
        return false;
    }
    ForgetTemporaryName(slot);
    return true;
}

void RemoveTemporaryFilesOnSignals()
{
    struct sigaction handler = {};
    handler.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&handler.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&handler.sa_mask, signal);   // one handler at a time
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current;
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;   // ignored where it was started (nohup): stays ignored
        ::sigaction(signal, &handler, nullptr);
    }
}
