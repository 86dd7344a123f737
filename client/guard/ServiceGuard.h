#pragma once
// The check that the background service runs, after every scan that listed one drive: on the
// user's word the suite is set up from the drive and the service started, but only files built
// with this client (and an accepted bridge library) ever reach the program folder.
//
// The question is the guard's only window business (a message box owned by the window it was
// given); copying and starting are operations a program without a window calls the same way.

#include "client/guard/VerifiedCopy.h"
#include "common/AuditLog.h"
#include "common/DriveRecord.h"

#include <windows.h>

#include <string>

// The program files from the folder "windows" of the drive with these letters into the program
// folder, unless the service executable there is ours already; only files this build knows, each
// checked. Never into a folder somebody else made. Empty letters: no drive (ERROR_NOT_FOUND).
// A refused file is written to `log` with the drive's letter and the file's catalog name.
SetupCopyResult CopyServerFiles(const std::string& driveLetters, const audit::EventLog& log = audit::ProcessEventLog());

// The service executable in the program folder, checked and held until its process exists;
// false when the folder or the file is not ours, the file is missing, or it did not start.
[[nodiscard]] bool StartServer();

class ServiceGuard {
public:
    // The window that owns the guard's message boxes.
    void SetOwner(HWND owner) noexcept { owner_ = owner; }

    // When no elevated process of the program folder's server runs (common/ProgramInstance.h):
    // the question, then (on yes) the set-up from the listed drive (the second record when a
    // CD-ROM unit was seen first) and the start. A refused set-up says so; so does a program
    // folder that cannot be made ours, whose service registration is then left stopped and
    // disabled. Any other failure is silent, and the next scan asks again.
    void Check(const DriveRecordList& records, int cdromSeen) const;

    // The letters of the listed drive the set-up copies from: the second record when a CD-ROM
    // unit was seen first, else the first; empty when there is no such record.
    [[nodiscard]] static std::string SourceLetters(const DriveRecordList& records, int cdromSeen);

private:
    HWND owner_ = nullptr;
};
