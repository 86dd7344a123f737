#pragma once
// The reset page (page 6): the reset of a drive whose password was forgotten, from the click to
// the drive's return and its new volume, and the recovery of a drive a reset erased without
// finishing (its page is this one, from which the owner finishes it). While the reset runs the
// busy indicator pulses, and a close asked for meanwhile waits for the job's end.

#include "base/Win32Handles.h"
#include "client/operations/DriveOperations.h"
#include "client/pages/PageHost.h"
#include "client/ui/JobRunner.h"
#include "client/ui/PageView.h"
#include "duilib/UIlib.h"

#include <windows.h>

#include <string>

class ResetPage {
public:
    // `operations` may be null (no SDK): no reset starts then.
    ResetPage(PageHost& host, PageView& view, JobRunner& jobs, const DriveOperations* operations)
        : host_(host), view_(view), jobs_(jobs), operations_(operations) {}

    // The window whose timer pulses the busy indicator.
    void SetWindow(HWND window) noexcept { window_ = window; }

    // A click on one of the page's buttons, or on the locked page's way to it; false when the
    // button is none of theirs.
    [[nodiscard]] bool HandleClick(const DuiLib::CDuiString& name);
    // A timer of the page's own; false for another.
    [[nodiscard]] bool HandleTimer(UINT_PTR id);
    // The window is asked to close: true when the close waits for the running reset's end (a
    // reset is never left half done; the window stays, busy, and closes afterwards).
    [[nodiscard]] bool HoldClose();
    // A device arrived: a job waiting for its drive's return lists the drives at once.
    void DeviceArrived() const noexcept;
    // Set on every device arrival; the operations' waits look at it.
    [[nodiscard]] HANDLE arrivalEvent() const noexcept { return deviceArrived_.get(); }

    void OnStartReset();
    // The locked drive's page is shown: its way to the reset follows the organisation's
    // policies, unavailable with the reason while they do not allow resets.
    void ShowResetOffer();

    // A reset job runs, from its start until its result was handled.
    [[nodiscard]] bool running() const noexcept { return running_; }
    // Whether the drive with this key was erased by a reset that stopped short.
    [[nodiscard]] bool IsUnfinished(const std::string& key) const noexcept {
        return !unfinishedKey_.empty() && key == unfinishedKey_;
    }

private:
    void OnResetEnded(const std::string& key, const OperationOutcome& outcome);
    void StartBusyAnimation();
    // Busy indicator and text hidden, animation stopped, "formatting_btn" enabled.
    void EndResetIndication();
    // After a reset's end: a close that was asked for while it ran now happens.
    void CloseIfAskedDuringReset();

    static constexpr UINT_PTR kBusyTimerId = 0x7E5;
    static constexpr UINT kBusyFrameMs = 80;

    PageHost& host_;
    PageView& view_;
    JobRunner& jobs_;
    const DriveOperations* operations_;
    HWND window_ = nullptr;
    bool running_ = false;
    // The identity key of a drive that a reset erased without giving it its new volume.
    std::string unfinishedKey_;
    // The window was asked to close while the reset ran.
    bool closeAfterReset_ = false;
    int busyFrame_ = 0;
    // Set on every device arrival: a reset job waiting for its drive looks at once.
    base::UniqueHandle deviceArrived_{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};
