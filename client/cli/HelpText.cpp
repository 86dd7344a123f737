// --help: the syntax and the exit codes' names are the same in every language; what each
// command and option does is in the person's language, wrapped to fit a console of 80 columns.

#include "client/cli/HelpLayout.h"
#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/drives/TextConversion.h"

namespace {

// The syntax is printed as it stands, while the key is looked up with ToolText when the line is
// printed, so these tables can be constants whatever the language.
struct HelpLine {
    const wchar_t* syntax;
    const wchar_t* key;
};

constexpr HelpLine kCommandLines[] = {
    {L"status [DRIVE]", L"CLI_Help_Status"},
    {L"unlock [DRIVE]", L"CLI_Help_Unlock"},
    {L"unlock --trusted [DRIVE]", L"CLI_Help_Unlock_Trusted"},
    {L"lock [DRIVE]", L"CLI_Help_Lock"},
    {L"lock --force [DRIVE]", L"CLI_Help_Lock_Force"},
    {L"set-password [DRIVE]", L"CLI_Help_Set_Password"},
    {L"change-password [DRIVE]", L"CLI_Help_Change_Password"},
    {L"remove-password [DRIVE]", L"CLI_Help_Remove_Password"},
    {L"reset [DRIVE] [--confirm KEY]", L"CLI_Help_Reset"},
    {L"forget [DRIVE]", L"CLI_Help_Forget"},
    {L"auto-lock [on|off]", L"CLI_Help_AutoLock"},
    {L"trusted", L"CLI_Help_Trusted"},
};

constexpr HelpLine kOptionLines[] = {
    {L"DRIVE", L"CLI_Help_Drive"},
    {L"--password-stdin", L"CLI_Help_Password_Stdin"},
    {L"--confirm KEY", L"CLI_Help_Confirm"},
    {L"--json", L"CLI_Help_Json"},
    {L"--help", L"CLI_Help_Help"},
    {L"/json ...", L"CLI_Help_Slash_Forms"},
};

}  // namespace

void PrintHelp(const ToolConsole& console, bool onStandardError) {
    auto say = [&](const std::wstring& line) {
        if (onStandardError) {
            console.Error(line);
        } else {
            console.Out(line);
        }
    };
    auto sayAll = [&](const std::vector<std::wstring>& lines) {
        for (const std::wstring& line : lines) {
            say(line);
        }
    };
    say(L"vqssd COMMAND [DRIVE] [--json] [--password-stdin] [--confirm KEY]");
    say(L"              [--trusted] [--force]");
    say(L"");
    for (const HelpLine& line : kCommandLines) {
        sayAll(HelpEntryLines(line.syntax, ToolText(line.key)));
    }
    say(L"");
    for (const HelpLine& line : kOptionLines) {
        sayAll(HelpEntryLines(line.syntax, ToolText(line.key)));
    }
    say(L"");
    say(ToolText(L"CLI_Help_Exit_Codes"));
    for (ToolExit code : kAllExitCodes) {
        say(L"  " + std::to_wstring(static_cast<int>(code)) + L"  " + ToWide(ExitName(code)));
        if (code == ToolExit::DriveInUse) {
            sayAll(WrapHelpText(ToolText(L"CLI_Help_In_Use"), 5));
        }
    }
}
