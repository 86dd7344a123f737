#pragma once
// The system's prompt for a raw volume, as the shell shows it when a new partition appears: a
// dialog of class "#32770" titled "Microsoft Windows" in a process of its own. The emulator's
// library starts "bridgesim format-prompt" for it; that process opens the prompts and writes
// what became of each into the state folder's "format-prompts.log".

#include <string>

namespace jmsim {

inline constexpr const wchar_t* kFormatPromptTitle = L"Microsoft Windows";
inline constexpr const wchar_t* kFormatPromptLog = L"format-prompts.log";

// Starts "bridgesim.exe format-prompt SERIAL COUNT DELAY" from `toolFolder` without a console
// and without waiting; false when it could not be started.
bool StartFormatPromptProcess(const std::wstring& toolFolder, const std::string& serial, int count, int delayMs);

// In the prompt process: opens `count` prompts at once after `delayMs`, each for the drive's
// disk letter, and logs "opened SERIAL" and then "closed SERIAL" (the prompt was closed without
// an answer) or "answered SERIAL" per prompt. Returns when all are gone, or after two minutes.
void ShowFormatPrompts(const std::wstring& stateFolder, const std::string& serial, char letter, int count,
                       int delayMs);

}  // namespace jmsim
