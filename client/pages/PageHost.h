#pragma once
// What the window's pages ask of the window they are shown in: one narrow interface for all of
// them. The pages decide nothing about a drive's state: the operations do, and after each one
// the window reads the drives again and shows the selected drive as it is.

#include "client/drives/DriveTarget.h"

#include <string>

class PageHost {
public:
    // A copy of the shown drive's path and identity; empty when none is selected.
    [[nodiscard]] virtual DriveTarget SelectedDriveSnapshot() const = 0;
    // The identity key of the drive the window shows now.
    [[nodiscard]] virtual std::string ShownDriveKey() const = 0;
    virtual void ShowPage(unsigned page) = 0;
    virtual void RefreshCapacityView() = 0;
    // Modal message boxes owned by the window: OK, and Yes and No (IDYES or IDNO).
    virtual int ShowPrompt(const std::wstring& text) = 0;
    virtual int ShowQuestion(const std::wstring& text) = 0;
    // A job started or ended: the controls that act on a drive follow.
    virtual void JobsChanged() = 0;
    // The drives are read again; a page that still fits the selected drive's state stays.
    virtual void FollowDrives() = 0;
    // The drives are read again and the page of the selected drive's state shown.
    virtual void ShowDriveAfresh() = 0;
    virtual void CloseWindow() = 0;

protected:
    ~PageHost() = default;
};
