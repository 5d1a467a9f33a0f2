#pragma once

#include <QString>

// The lock that tells a working folder of a running program from one left behind by a run
// that ended without removing it (killed, crashed, power cut). The running program holds an
// advisory lock on "instance.lock" in its folder for its whole life; the system drops it
// when the process ends in any way, so a lock that can be taken means nobody uses the folder.
// The file also names the process and its start for people looking into the folder.
class TWorkFolderLock
{
public:
    enum class Probe
    {
        Dead,   // the lock was free: now held by this object, the folder may be handled
        Alive,  // a running process holds it: never touch the folder
        Unknown // no lock file or it cannot be locked: leave the folder alone
    };

    TWorkFolderLock() = default;
    ~TWorkFolderLock();
    TWorkFolderLock(const TWorkFolderLock&) = delete;
    TWorkFolderLock& operator=(const TWorkFolderLock&) = delete;

    // Creates the lock file in folder (ending in a separator) and takes the lock for this
    // process; false when that fails.
    bool Acquire(const QString& folder);
    // Takes the lock of another run's folder when that run is no longer alive. Taking it
    // also claims the folder, so that two programs starting at once never handle it both.
    Probe ClaimIfAbandoned(const QString& folder);
    void Release();
    bool IsHeld() const;

    static QString FileName() { return QStringLiteral("instance.lock"); }

private:
#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
