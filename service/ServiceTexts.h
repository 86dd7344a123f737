#pragma once
// The service's fixed texts, as code page 936 (GBK) bytes.

#include <cstdio>
#include <string>

namespace service_texts {

// "启动服务出错，错误码：%d" (error starting the service, error code)
inline constexpr const char* kDispatcherFailed =
    "\xC6\xF4\xB6\xAF\xB7\xFE\xCE\xF1\xB3\xF6\xB4\xED\xA3\xAC\xB4\xED\xCE\xF3\xC2\xEB\xA3\xBA%d";
// "启动服务失败" (starting the service failed)
inline constexpr const char* kStartFailed = "\xC6\xF4\xB6\xAF\xB7\xFE\xCE\xF1\xCA\xA7\xB0\xDC";
// "停止服务?" (stop the service?)
inline constexpr const char* kStopQuestion = "\xCD\xA3\xD6\xB9\xB7\xFE\xCE\xF1?";
// "创建服务失败，未能获取应用程序当前的路径" (creating the service failed: no program path)
inline constexpr const char* kNoModulePath =
    "\xB4\xB4\xBD\xA8\xB7\xFE\xCE\xF1\xCA\xA7\xB0\xDC\xA3\xAC\xCE\xB4\xC4\xDC\xBB\xF1\xC8\xA1\xD3\xA6\xD3\xC3"
    "\xB3\xCC\xD0\xF2\xB5\xB1\xC7\xB0\xB5\xC4\xC2\xB7\xBE\xB6";
// "如果停止此服务，VelquoraSSD的设备将不会被发现。如果禁用此服务，任何依赖此服务的服务都无法正常启动。"
// (if this service is stopped the drives are not found; if disabled, dependent services cannot start)
inline constexpr const char* kDescription =
    "\xC8\xE7\xB9\xFB\xCD\xA3\xD6\xB9\xB4\xCB\xB7\xFE\xCE\xF1\xA3\xACVelquoraSSD\xB5\xC4\xC9\xE8\xB1\xB8\xBD\xAB"
    "\xB2\xBB\xBB\xE1\xB1\xBB\xB7\xA2\xCF\xD6\xA1\xA3\xC8\xE7\xB9\xFB\xBD\xFB\xD3\xC3\xB4\xCB\xB7\xFE\xCE\xF1\xA3"
    "\xAC\xC8\xCE\xBA\xCE\xD2\xC0\xC0\xB5\xB4\xCB\xB7\xFE\xCE\xF1\xB5\xC4\xB7\xFE\xCE\xF1\xB6\xBC\xCE\xDE\xB7\xA8"
    "\xD5\xFD\xB3\xA3\xC6\xF4\xB6\xAF\xA1\xA3";

// The texts that name the program folder end in it (one %s, FormatWithFolder): the folder under
// the system's ProgramData.
// The service runs only from the program folder: what a person is told when that stops it.
// "服务程序只能从程序文件夹运行：<folder>" (the service program runs only from the program
// folder: <the folder>)
inline constexpr const char* kOnlyFromProgramFolder =
    "\xB7\xFE\xCE\xF1\xB3\xCC\xD0\xF2\xD6\xBB\xC4\xDC\xB4\xD3\xB3\xCC\xD0\xF2\xCE\xC4\xBC\xFE\xBC\xD0\xD4\xCB"
    "\xD0\xD0\xA3\xBA"
    "%s";
// "程序文件夹不是由本软件建立的，未安装服务：<folder>" (the program folder was not made by this
// software: the service was not installed. <the folder>)
inline constexpr const char* kProgramFolderNotOurs =
    "\xB3\xCC\xD0\xF2\xCE\xC4\xBC\xFE\xBC\xD0\xB2\xBB\xCA\xC7\xD3\xC9\xB1\xBE\xC8\xED\xBC\xFE\xBD\xA8\xC1\xA2"
    "\xB5\xC4\xA3\xAC\xCE\xB4\xB0\xB2\xD7\xB0\xB7\xFE\xCE\xF1\xA3\xBA"
    "%s";
// "程序文件夹不是由本软件建立的，服务已停止并禁用：<folder>" (the program folder was not made by
// this software: the service was stopped and disabled. <the folder>)
inline constexpr const char* kProgramFolderNotOursServiceDisabled =
    "\xB3\xCC\xD0\xF2\xCE\xC4\xBC\xFE\xBC\xD0\xB2\xBB\xCA\xC7\xD3\xC9\xB1\xBE\xC8\xED\xBC\xFE\xBD\xA8\xC1\xA2"
    "\xB5\xC4\xA3\xAC\xB7\xFE\xCE\xF1\xD2\xD1\xCD\xA3\xD6\xB9\xB2\xA2\xBD\xFB\xD3\xC3\xA3\xBA"
    "%s";

// `format`, one of the texts above, with `folder` (ANSI) in the place of its %s.
[[nodiscard]] inline std::string FormatWithFolder(const char* format, const std::string& folder) {
    const int length = std::snprintf(nullptr, 0, format, folder.c_str());
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    (void)std::snprintf(text.data(), text.size(), format, folder.c_str());  // the length measured above
    text.resize(static_cast<std::size_t>(length));
    return text;
}
// "服务注册的程序不在程序文件夹中，未能更正，服务未启动。错误码：%d" (the program the service is
// registered for is not in the program folder and could not be corrected; the service was not
// started. Error code: %d)
inline constexpr const char* kRegistrationNotCorrected =
    "\xB7\xFE\xCE\xF1\xD7\xA2\xB2\xE1\xB5\xC4\xB3\xCC\xD0\xF2\xB2\xBB\xD4\xDA\xB3\xCC\xD0\xF2\xCE\xC4\xBC\xFE"
    "\xBC\xD0\xD6\xD0\xA3\xAC\xCE\xB4\xC4\xDC\xB8\xFC\xD5\xFD\xA3\xAC\xB7\xFE\xCE\xF1\xCE\xB4\xC6\xF4\xB6\xAF"
    "\xA1\xA3\xB4\xED\xCE\xF3\xC2\xEB\xA3\xBA%d";

}  // namespace service_texts
