/*
 * Holds an exclusive, non-blocking OS lock on a working folder's lock file: LockFileEx on a handle
 * on Windows, flock on a descriptor elsewhere. Acquire creates or truncates the file, writes this
 * process's id and start time, and locks it. ClaimIfAbandoned opens an existing file and tries the
 * same lock to tell a live owner from a dead one, keeping the lock when it succeeds. Both first
 * release whatever the object held, and the destructor releases it too.
 */
#include "WorkFolderLock.h"

#include "foundation/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

QByteArray Describe()
{
    // The text names the pid and the start time in ISO form, one per line.
    return "pid=" + QByteArray::number(QCoreApplication::applicationPid()) +
           "\nstarted=" + Clock::Now().toString(Qt::ISODate).toUtf8() + "\n";
}

} // namespace

TWorkFolderLock::~TWorkFolderLock()
{
    Release();
}

#ifdef Q_OS_WIN

namespace {
HANDLE OpenLockFile(const QString& path, DWORD disposition)
{
    // The three share modes let other processes open, read and delete the file while it is held;
    // exclusion comes from the byte lock, not from the open.
    return CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                       GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool LockWhole(HANDLE handle)
{
    OVERLAPPED overlapped = {};
    // Locks one byte at offset zero and fails at once, instead of waiting, when another handle
    // holds it.
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped);
}
} // namespace

bool TWorkFolderLock::Acquire(const QString& folder)
{
    Release();
    HANDLE handle = OpenLockFile(folder + FileName(), CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const QByteArray text = Describe();
    DWORD written = 0;
    // The lock covers the first byte only, so the text stays readable to others.
    if (!WriteFile(handle, text.constData(), DWORD(text.size()), &written, nullptr) || !LockWhole(handle)) {
        CloseHandle(handle);
        return false;
    }
    m_handle = handle;
    return true;
}

TWorkFolderLock::Probe TWorkFolderLock::ClaimIfAbandoned(const QString& folder)
{
    Release();
    HANDLE handle = OpenLockFile(folder + FileName(), OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
        return Probe::Unknown;
    if (!LockWhole(handle)) {
        // Only ERROR_LOCK_VIOLATION means another process owns the lock; any other failure is
        // reported as Unknown.
        const bool busy = GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(handle);
        return busy ? Probe::Alive : Probe::Unknown;
    }
    m_handle = handle;
    return Probe::Dead;
}

void TWorkFolderLock::Release()
{
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
    // Resetting to null makes Release idempotent, so the destructor after an explicit Release
    // closes nothing twice.
    m_handle = nullptr;
}

bool TWorkFolderLock::IsHeld() const
{
    return m_handle != nullptr;
}

#else

// flock, not fcntl locks: a flock belongs to the open file, so it conflicts even between
// two folders' users inside one process, and it is not inherited by programs started
// from here (the descriptor is closed on exec).
bool TWorkFolderLock::Acquire(const QString& folder)
{
    Release();
    const int fd = ::open(QFile::encodeName(folder + FileName()).constData(),
                          O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray text = Describe();
    // A short write counts as failure, and closing the descriptor gives the lock back.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::write(fd, text.constData(), size_t(text.size())) != text.size()) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

TWorkFolderLock::Probe TWorkFolderLock::ClaimIfAbandoned(const QString& folder)
{
    Release();
    const int fd =
        ::open(QFile::encodeName(folder + FileName()).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Probe::Unknown;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // With LOCK_NB, EWOULDBLOCK means another open file holds the lock, that is, a live run.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Probe::Alive : Probe::Unknown;
    }
    m_fd = fd;
    return Probe::Dead;
}

void TWorkFolderLock::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Setting -1 makes a second Release, such as the destructor's, close nothing.
    m_fd = -1;
}

bool TWorkFolderLock::IsHeld() const
{
    return m_fd >= 0;
}

#endif
