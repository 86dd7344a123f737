// --help: the syntax and the exit codes' names are the same in every language; what each
// command and option does is in the person's language.

#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/drives/TextConversion.h"

namespace {

struct HelpLine {
    const wchar_t* syntax;
    const wchar_t* key;
};

constexpr HelpLine kCommandLines[] = {
    {L"status", L"CLI_Help_Status"},
    {L"unlock [DRIVE]", L"CLI_Help_Unlock"},
    {L"unlock --trusted [DRIVE]", L"CLI_Help_Unlock_Trusted"},
    {L"lock [DRIVE]", L"CLI_Help_Lock"},
    {L"set-password [DRIVE]", L"CLI_Help_Set_Password"},
    {L"change-password [DRIVE]", L"CLI_Help_Change_Password"},
    {L"remove-password [DRIVE]", L"CLI_Help_Remove_Password"},
    {L"reset [DRIVE] [--confirm KEY]", L"CLI_Help_Reset"},
    {L"forget [DRIVE]", L"CLI_Help_Forget"},
    {L"auto-lock [on|off]", L"CLI_Help_AutoLock"},
};

constexpr HelpLine kOptionLines[] = {
    {L"DRIVE", L"CLI_Help_Drive"},
    {L"--password-stdin", L"CLI_Help_Password_Stdin"},
    {L"--confirm KEY", L"CLI_Help_Confirm"},
    {L"--json", L"CLI_Help_Json"},
    {L"--help", L"CLI_Help_Help"},
};

std::wstring Padded(const wchar_t* syntax) {
    std::wstring text = L"  ";
    text += syntax;
    constexpr std::size_t kColumn = 34;
    text.append(text.size() < kColumn ? kColumn - text.size() : 1, L' ');
    return text;
}

}  // namespace

void PrintHelp(const ToolConsole& console) {
    console.Out(L"vqssd COMMAND [DRIVE] [--json] [--password-stdin] [--confirm KEY] [--trusted]");
    console.Out(L"");
    for (const HelpLine& line : kCommandLines) {
        console.Out(Padded(line.syntax) + ToolText(line.key));
    }
    console.Out(L"");
    for (const HelpLine& line : kOptionLines) {
        console.Out(Padded(line.syntax) + ToolText(line.key));
    }
    console.Out(L"");
    console.Out(ToolText(L"CLI_Help_Exit_Codes"));
    for (ToolExit code : kAllExitCodes) {
        console.Out(L"  " + std::to_wstring(static_cast<int>(code)) + L"  " + ToWide(ExitName(code)));
        if (code == ToolExit::DriveInUse) {
            console.Out(L"     " + ToolText(L"CLI_Help_In_Use"));
        }
    }
}
