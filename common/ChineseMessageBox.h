#pragma once
// The service's and the cleaner's message boxes, whose fixed texts are Chinese in code page 936
// (GBK). They are shown as Unicode, so that they read right whatever the system's code page is:
// a box of the narrow form shows those bytes in the system's own code page, garbled everywhere
// but on a Chinese system.

#include <windows.h>

#include <string>

// `text` and `caption`: code page 936 bytes (plain ASCII is the same in it). Returns what
// MessageBox returns.
int ShowChineseMessageBox(const char* text, const char* caption, UINT style);

// The wide form of code page 936 bytes; empty when they are no valid text in it.
std::wstring WideFromChinese(const char* text);
