// One run per case folder: a run takes the current folder by the lock file
// "kobru.lock", which holds its process id while it runs.
//
// The lock is an advisory lock on that file (flock), which the system drops
// when the process ends in any way, so a file left by a run that was killed
// is taken over, never mistaken for a running one. The file is removed at
// the end of the run that took it.
//
// The file is opened where it stands and only when it is a plain file of one
// name: a symbolic link is never followed (a link copied from a shared drive
// would let the run cut the file it points to), a file with another name too
// (a hard link, as "cp -al" copies of a case make) is never opened, since
// cutting it would cut that other file, and the file is cut to the new id
// only once the lock is held. A lock file the run cannot make, open or lock
// is not passed over: the run would go on unguarded beside another one.
#pragma once

#include "core/model/exit_status.h"

#include <string>

constexpr const char* CaseFolderLockName = "kobru.lock";

struct CaseFolderLock {
    enum State { Taken, TakenOver, InUse, NotTaken } state;
    int otherProcess;    // InUse: the running process; TakenOver and NotTaken: the one the file names (0: none)
    std::string folder;  // the folder's path
    std::string reason;  // NotTaken: why the lock file cannot be used
    // NotTaken: what stands in the way, for the advice to the user.
    // NoAccess: another user's file; ReadOnly: this user's own without write permission;
    // Unreachable: this user may not enter the case folder or a folder above it.
    enum Obstacle { None, Link, SecondName, Directory, NotAFile, NoAccess, ReadOnly, NoLocking, Unreachable, Other }
        obstacle;
};

// Takes the current folder for this process; a process that holds it already
// keeps it. The lock of another folder this process held is given up first.
CaseFolderLock lockCaseFolder();

// Gives the folder up (removes the lock file); only the process that took it
// does so. Called at every end of the process.
void releaseCaseFolder();
