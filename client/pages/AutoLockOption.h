#pragma once
// "Lock when this computer locks" on the open drive's page, and the note of a drive that stayed
// open at such a lock. The option shows this computer's setting each time the page is shown and
// writes it when the person turns it over (the client is elevated; the setting's key is for
// elevated programs only). The note, written by the service when files on the drive were in use,
// is told once on the drive's next unlock page or open page and then deleted; it stays on that
// page while the window shows it for that drive. While the organisation's policy decides the
// lock, the option shows the policy's value and is unavailable, marked "set by your organisation".

#include "client/operations/AutoLockSettings.h"
#include "client/pages/PageHost.h"
#include "client/ui/PageView.h"
#include "duilib/UIlib.h"

#include <optional>
#include <string>

class AutoLockOption {
public:
    static constexpr const wchar_t* kOption = L"autolock_option";

    AutoLockOption(PageHost& host, PageView& view) : host_(host), view_(view) {}

    // The setting and notes used; null (no option, no note) until the window sets them.
    void SetSettings(const auto_lock::AutoLockSettings* settings) noexcept { settings_ = settings; }

    // A click on the option; false for any other control.
    [[nodiscard]] bool HandleClick(const DuiLib::CDuiString& name);
    // A page is shown for the selected drive: the option on the open drive's page (4) follows
    // the setting, and the note is told on it or on the unlock page (5).
    void PageShown(unsigned page);

private:
    // The option as the setting and the policy (when it sets one) make it.
    void ShowOption(std::optional<bool> forcedByPolicy);

    PageHost& host_;
    PageView& view_;
    const auto_lock::AutoLockSettings* settings_ = nullptr;
    // The drive and page a note was told on: it stays there while they are shown.
    std::string noteKey_;
    unsigned notePage_ = 0;
};
