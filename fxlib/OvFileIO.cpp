#include "fxlib/OvFileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
juce::String ErrnoText(int err) { return juce::String(std::strerror(err)); }

// Closes a descriptor on every way out of a scope.
struct FdCloser
{
    // A negative value means there is nothing to close.
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

const char* OvReadStatusName(OvReadStatus status)
{
    switch (status)
    {
    case OvReadStatus::Ok: return "ok";
    case OvReadStatus::Missing: return "missing";
    case OvReadStatus::NotRegular: return "not a regular file";
    case OvReadStatus::Unreadable: return "unreadable";
    case OvReadStatus::TooLarge: return "too large";
    case OvReadStatus::ReadError: return "read error";
    }
    return "?";
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

OvReadStatus OvReadRegularFile(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out,
                               juce::String& reason)
{
    // Emptied first and filled only by the swap at the end, so every failure leaves out empty.
    out.reset();
    reason.clear();

    const juce::String path = file.getFullPathName();
    if (path.isEmpty())
    {
        reason = "no file name";
        return OvReadStatus::Missing;
    }

    // O_NONBLOCK: opening a FIFO with no writer returns at once instead of
    // waiting for one; the descriptor is checked before anything is read.
    int fd;
    do
        fd = ::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        // Saved before the text is built, since that work may change errno.
        const int err = errno;
        reason = ErrnoText(err);
        // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist
        // either.
        if (err == ENOENT || err == ENOTDIR)
            return OvReadStatus::Missing;
        if (err == ENXIO || err == EISDIR || err == ENODEV)
            return OvReadStatus::NotRegular;
        return OvReadStatus::Unreadable;
    }
    FdCloser closer{fd};

    struct stat st;
    // Asks the descriptor, not the path, so the file checked is the one read even if the name is
    // given to another file meanwhile.
    if (::fstat(fd, &st) != 0)
    {
        reason = ErrnoText(errno);
        return OvReadStatus::Unreadable;
    }
    if (!S_ISREG(st.st_mode))
    {
        reason = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
        return OvReadStatus::NotRegular;
    }

    // A regular file: back to blocking reads (non-blocking has no meaning for
    // regular files, but stay exact).
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    // Read in chunks until end of file or one byte past the limit.
    const size_t limit = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
    constexpr size_t kChunk = 64 * 1024;
    juce::MemoryBlock data;
    size_t used = 0;
    // The extra byte tells a full file from one too large. With maxBytes 100 the limit is 101: a
    // file of 100 bytes ends with used at 100, a longer one reaches 101 and is refused. SIZE_MAX
    // gets no extra byte because the sum would wrap to 0.
    while (used < limit)
    {
        const size_t want = std::min(kChunk, limit - used);
        // Makes room for this read only; false leaves the added bytes unset, as read fills them
        // and the final setSize cuts off the rest.
        if (data.getSize() < used + want)
            data.setSize(used + want, false);
        const ssize_t got = ::read(fd, static_cast<char*>(data.getData()) + used, want);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            reason = ErrnoText(errno);
            return OvReadStatus::ReadError;
        }
        // Only a read of 0 bytes ends the file. The size from fstat is not used, so a file that
        // grows while it is read is still held to the limit.
        if (got == 0)
            break;
        used += (size_t)got;
    }
    if (used > maxBytes)
    {
        reason = "larger than " + juce::String((juce::int64)maxBytes) + " bytes";
        return OvReadStatus::TooLarge;
    }
    data.setSize(used, false);
    out.swapWith(data);
    return OvReadStatus::Ok;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

namespace
{
constexpr int kMaxLinks = 40;
// Stands between the file name and the process id. OvWriteFileReplacing builds names with it and
// RemoveLeftoverTemporaries parses them, so both must keep the same layout.
constexpr const char* kTempMarker = ".ovtmp-";

// Gives "." for "a.txt", "/" for "/a.txt" and "/x" for "/x/a.txt".
std::string DirOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The root already ends in a slash, so it gets no second one.
std::string JoinPath(const std::string& dir, const std::string& name)
{
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// A write may take fewer bytes than asked, so it goes on from where the last one stopped. err is
// set only when false is returned.
bool WriteAll(int fd, const char* data, size_t size, int& err)
{
    while (size > 0)
    {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        // No progress and no errno: reported as an I/O error, as trying again could loop forever.
        if (n == 0)
        {
            err = EIO;
            return false;
        }
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// A rename or a new name is sure to survive a power loss only once the folder is synced too.
// Errors are ignored because the file is already in place by then.
void SyncFolder(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}

// Temporary files of earlier saves of `name` in `dir` whose process is gone:
// ours (".<name>.ovtmp-<pid>-<random>"), and the older builds' JUCE temporary
// files (".<stem>_temp<hex><ext>") once they are an hour old.
void RemoveLeftoverTemporaries(const std::string& dir, const std::string& name)
{
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return;
    // For "a.cfg" this is ".a.cfg.ovtmp-", with stem "a", ext ".cfg" and older ".a_temp". A name
    // whose only dot comes first, like ".conf", is all stem and has no extension.
    const std::string ours = "." + name + kTempMarker;
    const auto dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    const std::string older = "." + stem + "_temp";
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(d))
    {
        const std::string entry = e->d_name;
        bool remove = false;
        if (entry.compare(0, ours.size(), ours) == 0)
        {
            // strtol stops at the dash after the process id. Signal 0 sends nothing and only asks
            // whether the process exists; any error but ESRCH keeps the file. Our own id is passed
            // over, since another thread may be saving right now.
            const long pid = std::strtol(entry.c_str() + ours.size(), nullptr, 10);
            remove = pid > 0 && pid != (long)::getpid() && ::kill((pid_t)pid, 0) != 0 && errno == ESRCH;
        }
        else if (entry.size() > older.size() + ext.size() && entry.compare(0, older.size(), older) == 0
                 && entry.compare(entry.size() - ext.size(), ext.size(), ext) == 0)
        {
            struct stat st;
            // These names carry no process id, so age is the only sign that the writer is gone.
            // lstat keeps a link from being judged by its target.
            remove = ::lstat(JoinPath(dir, entry).c_str(), &st) == 0 && S_ISREG(st.st_mode)
                     && now - st.st_mtime > 3600;
        }
        if (remove)
            ::unlink(JoinPath(dir, entry).c_str());
    }
    ::closedir(d);
}

// Copies the open regular file `in` to a new file at `to` (never replacing one).
// 0 on success, else errno (EEXIST when the name is taken).
int CopyToNewFile(int in, const std::string& to, mode_t mode)
{
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0)
        return errno;
    int err = 0;
    char buf[64 * 1024];
    for (;;)
    {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(out, buf, (size_t)n, err))
            break;
    }
    if (err == 0)
        ::fchmod(out, mode & 07777);
    if (err == 0 && ::fsync(out) != 0)
        err = errno;
    if (::close(out) != 0 && err == 0)
        err = errno;
    if (err != 0)
        ::unlink(to.c_str());
    return err;
}
// Tries `attempt` on the free names "<base><suffix>", "<base> 2<suffix>",
// "<base> 3<suffix>" ... in turn, as long as it fails with EEXIST (the name
// is taken). 0 with the name in `taken`, or the errno of the last attempt.
template <typename Attempt>
int AtFreeName(const std::string& base, const std::string& suffix, Attempt&& attempt, std::string& taken)
{
    int err = EEXIST;
    for (int n = 1; n < 1000 && err == EEXIST; ++n)
    {
        const std::string candidate = base + (n == 1 ? std::string() : " " + std::to_string(n)) + suffix;
        err = attempt(candidate);
        if (err == 0)
            taken = candidate;
    }
    return err;
}
} // namespace

// Follows links at the last part of the path only. A path that cannot be examined is returned as
// it stands, so a link to a file that does not exist yet yields the place where it would be
// created.
juce::File OvResolveLinks(const juce::File& file, juce::String& reason)
{
    reason.clear();
    std::string path = file.getFullPathName().toStdString();
    for (int i = 0; i <= kMaxLinks; ++i)
    {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return juce::File(juce::String::fromUTF8(path.c_str()));
        char buf[4096];
        // readlink adds no terminator, so one byte is left for it.
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
        if (n < 0)
        {
            reason = ErrnoText(errno);
            return {};
        }
        buf[n] = '\0';
        // A relative target counts from the folder that holds the link: "/a/b" pointing to "c"
        // leads to "/a/c".
        path = buf[0] == '/' ? std::string(buf) : JoinPath(DirOf(path), buf);
    }
    reason = ErrnoText(ELOOP);
    return {};
}

bool OvWriteFileReplacing(const juce::File& target, const void* data, size_t size, juce::String& reason,
                          bool followLinks)
{
    reason.clear();
    if (target.getFullPathName().isEmpty())
    {
        reason = "no file name";
        return false;
    }
    // Without followLinks the rename below replaces a link itself and leaves its target alone. An
    // empty result means that resolving failed and has already set reason.
    const juce::File dest = followLinks ? OvResolveLinks(target, reason) : target;
    if (dest == juce::File())
        return false;
    const std::string path = dest.getFullPathName().toStdString();
    const std::string dir = DirOf(path);
    const std::string name = NameOf(path);

    struct stat old;
    const bool exists = ::lstat(path.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
    {
        reason = ErrnoText(EISDIR);
        return false;
    }
    // Never a temporary file beside a device or a FIFO that a link leads to.
    if (exists && followLinks && !S_ISREG(old.st_mode))
    {
        reason = "not a regular file";
        return false;
    }
    // False for a new file and for a link being replaced, whose own mode bits say nothing about
    // the file.
    const bool keepMode = exists && S_ISREG(old.st_mode);

    RemoveLeftoverTemporaries(dir, name);

    std::string temp;
    int fd = -1;
    // The temporary file lies in the target's folder because rename cannot cross file systems.
    // Only a name already taken is worth another random suffix; any other error ends the loop.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temp = JoinPath(dir, "." + name + kTempMarker + std::to_string((long)::getpid()) + "-"
                                 + juce::String::toHexString(juce::Random::getSystemRandom().nextInt()).toStdString());
        // Private until it is complete; the replaced file's mode comes last.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, keepMode ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        reason = ErrnoText(errno);
        return false;
    }

    int err = 0;
    bool ok = WriteAll(fd, static_cast<const char*>(data), size, err);
    if (ok && keepMode)
    {
        // Owner before mode: changing the owner can clear the set-user-ID and set-group-ID bits,
        // which fchmod then puts back.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(fd, old.st_uid, old.st_gid); // as far as we may
        // Readable by its owner whatever the old bits were: what is saved
        // must read back.
        ::fchmod(fd, (old.st_mode & 07777) | S_IRUSR);
    }
    // Must come before the rename, or a crash could leave the target name on a file whose content
    // never reached the disk.
    if (ok && ::fsync(fd) != 0)
    {
        err = errno;
        ok = false;
    }
    // close stands first in the condition so that it runs after a failure too; ok then keeps the
    // first error.
    if (::close(fd) != 0 && ok)
    {
        err = errno;
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0)
    {
        err = errno;
        ok = false;
    }
    if (!ok)
    {
        ::unlink(temp.c_str());
        reason = ErrnoText(err);
        return false;
    }
    SyncFolder(dir);
    return true;
}

bool OvKeepFileAside(const juce::File& file, const juce::String& stem, const juce::String& ext, juce::File& kept,
                     juce::String& reason)
{
    kept = juce::File();
    reason.clear();
    const std::string path = file.getFullPathName().toStdString();
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
    {
        reason = path.empty() ? juce::String("no file name") : ErrnoText(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode))
    {
        reason = "a folder, not a file";
        return false;
    }

    // What the path leads to: a regular file is copied; anything else stays
    // unopened and is linked or moved aside as it is.
    juce::String linkReason;
    const juce::File final = OvResolveLinks(file, linkReason);
    struct stat fst;
    const bool finalRegular = final != juce::File() && ::stat(final.getFullPathName().toRawUTF8(), &fst) == 0
                              && S_ISREG(fst.st_mode);
    int in = -1;
    if (finalRegular)
    {
        in = ::open(final.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat ist;
        if (in >= 0 && (::fstat(in, &ist) != 0 || !S_ISREG(ist.st_mode)))
        {
            ::close(in);
            in = -1;
        }
    }
    FdCloser closer{in};

    const std::string dir = DirOf(path);
    const std::string suffix = ext.isEmpty() ? std::string() : "." + ext.toStdString();
    std::string taken;
    const int err = AtFreeName(JoinPath(dir, stem.toStdString()), suffix, [&](const std::string& candidate) {
        if (in >= 0)
            return ::lseek(in, 0, SEEK_SET) != 0 ? errno : CopyToNewFile(in, candidate, fst.st_mode);
        if (finalRegular)
            // Unreadable to us: the same file under a second name.
            return ::link(final.getFullPathName().toRawUTF8(), candidate.c_str()) == 0 ? 0 : errno;
        // The link or the special file itself, never followed.
        const int linkErr = ::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), 0) == 0 ? 0 : errno;
        if (linkErr == 0 || linkErr == EEXIST)
            return linkErr;
        return ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    }, taken);
    if (err == 0)
    {
        kept = juce::File(juce::String::fromUTF8(taken.c_str()));
        SyncFolder(dir);
        return true;
    }
    reason = ErrnoText(err);
    return false;
}

bool OvMakeFolders(const juce::File& folder, juce::File& failed, juce::String& reason)
{
    failed = juce::File();
    reason.clear();
    // The folders from the top down, made one at a time, so that the one that
    // fails is known with its own reason.
    std::vector<std::string> chain;
    for (std::string path = folder.getFullPathName().toStdString(); !path.empty() && path != "/"; path = DirOf(path))
    {
        chain.push_back(path);
        if (path.find('/') == std::string::npos)
            break;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        const std::string& path = *it;
        struct stat st;
        int err = 0;
        if (::stat(path.c_str(), &st) == 0)
        {
            if (S_ISDIR(st.st_mode))
                continue;
            err = ENOTDIR;
        }
        else if (errno != ENOENT)
            err = errno;
        else if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
            err = errno;
        else if (::stat(path.c_str(), &st) != 0)
            err = errno; // a link to nothing, say
        else if (!S_ISDIR(st.st_mode))
            err = ENOTDIR;
        if (err != 0)
        {
            failed = juce::File(juce::String::fromUTF8(path.c_str()));
            reason = ErrnoText(err);
            return false;
        }
    }
    return true;
}

namespace
{
// Opens, creating it when missing, the lock file at path: a descriptor of a
// regular file, or -1 with the reason.
int OpenLockFile(const std::string& path, int& err, juce::String& why)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        err = errno;
        why = ErrnoText(err);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        err = EINVAL;
        why = "not a regular file";
        return -1;
    }
    return fd;
}

// Takes an exclusive flock on fd, waiting until the deadline. 0 when held (or
// when the file system keeps no locks), else the errno (EWOULDBLOCK: still
// held by another at the deadline).
int LockUntil(int fd, juce::uint32 deadline)
{
    for (;;)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err == ENOLCK || err == ENOTSUP || err == EOPNOTSUPP)
            return 0; // a file system without locks: nothing to wait for
        if (err != EWOULDBLOCK || juce::Time::getMillisecondCounter() >= deadline)
            return err;
        juce::Thread::sleep(2);
    }
}

// Whether what is at path (found unusable as a lock file with err) is a thing
// to replace: a folder, a link, a special file, or a regular file this
// process may not open. Nothing at all (a missing folder) is not.
bool IsReplaceable(const std::string& path, int err, struct stat& st)
{
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode))
        return true;
    return err == EACCES || err == EPERM;
}

// Replaces the unusable thing `seen` at path by a new, empty lock file, while
// holding a lock of the folder (so that two processes doing the same never
// remove each other's new lock file). 0 when the lock file may be opened
// again (also when another process replaced it first), else the errno.
int ReplaceLockFile(const std::string& path, const struct stat& seen, juce::uint32 deadline, juce::String& what)
{
    const std::string dir = DirOf(path);
    int dfd;
    do
        dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (dfd < 0 && errno == EINTR);
    FdCloser closer{dfd};
    if (dfd >= 0)
    {
        const int err = LockUntil(dfd, deadline);
        if (err != 0)
            return err;
    }
    struct stat now;
    if (::lstat(path.c_str(), &now) != 0)
        return errno == ENOENT ? 0 : errno;
    if (now.st_dev != seen.st_dev || now.st_ino != seen.st_ino)
        return 0; // another process was first
    if (S_ISDIR(now.st_mode))
    {
        if (::rmdir(path.c_str()) == 0)
            what = "an empty folder";
        else if (errno == ENOTEMPTY || errno == EEXIST)
        {
            // What a folder holds is not ours to remove.
            std::string aside;
            const int err = AtFreeName(path + " moved", std::string(), [&path](const std::string& candidate) {
                return ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
            }, aside);
            if (err != 0)
                return err;
            what = "a folder, moved aside as " + juce::String::fromUTF8(aside.c_str());
        }
        else
            return errno;
    }
    else
    {
        if (::unlink(path.c_str()) != 0)
            return errno;
        what = S_ISLNK(now.st_mode) ? "a symbolic link"
               : S_ISREG(now.st_mode) ? "a file of user " + juce::String((int)now.st_uid) + " that may not be opened"
                                      : "not a regular file";
    }
    // The new lock file, made while the folder is locked.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
    SyncFolder(dir);
    return 0;
}
} // namespace

OvFileLock::OvFileLock(const juce::File& lockFile, int timeoutMs, bool mayReplace)
{
    const std::string path = lockFile.getFullPathName().toStdString();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax(0, timeoutMs);
    int err = 0;
    fd = OpenLockFile(path, err, reason);
    struct stat seen;
    if (fd < 0 && mayReplace && IsReplaceable(path, err, seen))
    {
        const int replaceErr = ReplaceLockFile(path, seen, deadline, replaced);
        if (replaceErr != 0)
        {
            reason << "; it could not be replaced: " << (replaceErr == EWOULDBLOCK ? juce::String("its folder is locked by another program")
                                                                                  : ErrnoText(replaceErr));
            return;
        }
        fd = OpenLockFile(path, err, reason);
    }
    if (fd < 0)
        return;
    reason.clear();
    err = LockUntil(fd, deadline);
    if (err == 0)
    {
        locked = true;
        return;
    }
    reason = err == EWOULDBLOCK ? juce::String("another program holds it locked") : ErrnoText(err);
}

// The lock file stays on disk. If it were deleted, a program waiting on the old file and one
// creating a new file of that name could both hold a lock.
OvFileLock::~OvFileLock()
{
    if (fd >= 0)
        ::close(fd); // releases the lock
}
