#pragma once
// The cleaner's fixed texts, as code page 936 (GBK) bytes.

namespace cleaner_texts {

// "卸载服务失败" (uninstalling the service failed)
inline constexpr const char* kUninstallFailed = "\xD0\xB6\xD4\xD8\xB7\xFE\xCE\xF1\xCA\xA7\xB0\xDC";
// Caption of the uninstall failure: the current generation's service name.
inline constexpr const char* kUninstallFailedCaption = "VelquoraSSDServer";
// "清除旧版本成功" (the old version was removed)
inline constexpr const char* kCleanSucceeded = "\xC7\xE5\xB3\xFD\xBE\xC9\xB0\xE6\xB1\xBE\xB3\xC9\xB9\xA6";
// "清除旧版本失败" (removing the old version failed): a program folder still stands.
inline constexpr const char* kCleanFailed = "\xC7\xE5\xB3\xFD\xBE\xC9\xB0\xE6\xB1\xBE\xCA\xA7\xB0\xDC";
// "提示" (notice)
inline constexpr const char* kNoticeCaption = "\xCC\xE1\xCA\xBE";

}  // namespace cleaner_texts
