/*
 * Gives the emulator's tests their access to the library, to the control tool and to Windows
 * device events. SetUp resolves the library's entries and then creates the test's state folder,
 * which must exist before drives are added; from there a test changes drives through the tool in
 * another process and observes them through the library in its own. The event window runs on a
 * second thread, and its event list and call flag are shared with the test thread under one mutex,
 * with a condition variable to wake the waiting side.
 */
#include "EmulatorTestSupport.h"

#include "TestProcesses.h"

#include <dbt.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace emutest {
namespace {

constexpr UINT kResetChipMessage = WM_APP + 1;

// Lives on the sender's stack. SendMessageW returns after the handler is done, so the pointers
// stay valid and the result is written before it is read.
struct ResetRequest {
    const Sdk* sdk;
    const char* path;
    int result;
};

// Keeps folder names apart when a test of the same name runs again in this process.
std::atomic<int> g_folderCounter{0};

}  // namespace

// The static initializer runs once, even with several threads calling, and its outcome is kept:
// after a failed load, later calls return null without another try.
const Sdk* LoadSdk() {
    static const Sdk* loaded = [] () -> const Sdk* {
        static Sdk sdk;
        std::wstring path = testsupport::ProgramFolderWithSlash() + L"JMUsbDll.dll";
        HMODULE module = ::LoadLibraryW(path.c_str());  // kept for the whole process
        if (module == nullptr) {
            return nullptr;
        }
        bool complete = true;
// The optional argument plays no part here: an entry marked optional must be present too, and one
// missing name makes the whole load fail.
#define EMUTEST_RESOLVE(group, optional, ReturnType, Name, Parameters)                          \
    sdk.Name = reinterpret_cast<decltype(sdk.Name)>(::GetProcAddress(module, #Name));          \
    complete = complete && sdk.Name != nullptr;
        JMUSB_SDK_ENTRIES(EMUTEST_RESOLVE)
#undef EMUTEST_RESOLVE
        return complete ? &sdk : nullptr;
    }();
    return loaded;
}

// Copies at most 63 characters into the zeroed buffer, so the last byte stays NUL and longer text
// is cut.
Path64::Path64(const std::string& text) { std::strncpy(bytes, text.c_str(), sizeof bytes - 1); }

PasswordField32::PasswordField32(const std::string& text) { std::strncpy(bytes, text.c_str(), sizeof bytes - 1); }

// The ending is a backslash and the digit 0, not a NUL; with a 12-character serial the path has 22
// + 12 + 2 = 36 characters and fits Path64.
std::string DiskPath(const std::string& serial) { return "\\\\.\\JMBRIDGE\\SIMDRIVE\\" + serial + "\\0"; }
std::string CdPath(const std::string& serial) { return "\\\\.\\JMBRIDGE\\SIMDRIVE\\" + serial + "\\CD"; }

void EmulatorTest::SetUp() {
    sdk_ = LoadSdk();
    ASSERT_NE(sdk_, nullptr) << "JMUsbDll.dll with every entry must lie beside the test";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::wstring name = L"jmsim-" + std::to_wstring(g_folderCounter++) + L"-" + Wide(info->name());
    // Names of parameterized tests contain slashes, which would split the folder name into a path.
    std::replace(name.begin(), name.end(), L'/', L'_');
    drives_.emplace(name);
    stateFolder_ = drives_->folder();
}

// GoogleTest calls this even after a failed SetUp; drives_ is then still empty and the reset does
// nothing.
void EmulatorTest::TearDown() {
    // Tests that reset a chip wait until the drive is back, so no reset writes here any more.
    drives_.reset();
}

// A failed ASSERT leaves just this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
// to stop the test as well.
void EmulatorTest::Bridgesim(const std::vector<std::string>& arguments) {
    ProcessResult result = RunBridgesim(arguments);
    ASSERT_EQ(result.exitCode, 0u) << "bridgesim " << (arguments.empty() ? "" : arguments[0]) << ": "
                                   << result.errors;
}

void EmulatorTest::AddDrive(const std::string& serial, const std::vector<std::string>& options, bool plug) {
    std::vector<std::string> arguments{"add", serial};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ASSERT_NO_FATAL_FAILURE(Bridgesim(arguments));
    if (plug) {
        ASSERT_NO_FATAL_FAILURE(Bridgesim({"plug", serial}));
    }
}

int EmulatorTest::StatusBytes(const std::string& path) {
    Path64 path64(path);
    unsigned char reply[jmusb::kStatusReplyBytes] = {};
    if (sdk_->AP_GetSecurityStatus(path64.bytes, jmusb::kSecurityStatusClass, reply) != 1) {
        return -1;
    }
    // Byte 1 goes high and byte 2 low: AA and FF give 0xAAFF. The value lies between 0 and 0xFFFF,
    // so it can't be mistaken for the -1 of a failed query.
    return reply[1] << 8 | reply[2];
}

std::string EmulatorTest::ListedState(const std::string& serial) {
    ProcessResult result = RunBridgesim({"list"});
    const std::vector<std::string> fields = testsupport::ListedFields(result.output, serial);
    if (result.exitCode != 0 || fields.empty()) {
        return {};
    }
    // The first field is left out and the rest are joined by single spaces, as in "attached
    // unlocked E F".
    std::string state = fields[1];
    for (std::size_t i = 2; i < fields.size(); ++i) {
        state += " " + fields[i];
    }
    return state;
}

std::wstring EmulatorTest::DriveFolder(const std::string& serial) const {
    return stateFolder_ + L"\\drives\\" + Wide(serial);
}

bool FileExists(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FolderExists(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has the directory bit set as well, so without the first check a
    // missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string ReadTextFile(const std::wstring& path) {
    base::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    // Empty text can mean an empty file or one that could not be opened, for instance because it
    // is missing or open elsewhere for writing.
    return file ? testsupport::ReadWholeText(file.get()) : std::string();
}

std::vector<std::string> FolderEntries(const std::wstring& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry{};
    base::UniqueFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    // A folder that can't be searched gives the same empty list as an empty one; check
    // FolderExists first where the difference matters.
    if (!find) {
        return names;
    }
    do {
        std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(Narrow(name));
        }
    } while (::FindNextFileW(find.get(), &entry));
    std::sort(names.begin(), names.end());
    return names;
}

DeviceEventWindow::DeviceEventWindow() {
    // Started in the body, not in the initializer list: thread_ is declared before the mutex and
    // the condition variable that Run uses.
    thread_ = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
}

DeviceEventWindow::~DeviceEventWindow() {
    // A window can be destroyed only by its own thread, so the close is posted. It leads through
    // WM_DESTROY to the quit message that ends Run, and join then returns before the members go
    // away.
    if (window_ != nullptr) {
        ::PostMessageW(window_, WM_CLOSE, 0, 0);
    }
    thread_.join();
}

void DeviceEventWindow::Run() {
    static const wchar_t* kClassName = L"EmulatorTestDeviceEvents";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &DeviceEventWindow::WindowProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    ::RegisterClassW(&windowClass);  // fails harmlessly when a previous window registered it
    // A top-level window, since message-only windows get no broadcasts; without WS_VISIBLE it
    // stays hidden. The last argument carries this object to WM_NCCREATE.
    HWND window = ::CreateWindowExW(0, kClassName, L"device events", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                    nullptr, windowClass.hInstance, this);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window_ = window;
        // Set even when the window could not be created; otherwise the constructor would wait
        // forever.
        ready_ = true;
    }
    changed_.notify_all();
    if (window == nullptr) {
        return;
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

LRESULT CALLBACK DeviceEventWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<DeviceEventWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
        if (message == WM_DEVICECHANGE) {
            DeviceEvent event;
            event.code = wParam;
            event.tick = ::GetTickCount();
            const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
            // Some device events carry no record, and others a record of another type, so both are
            // checked before the cast. In the mask bit 0 is A, so E alone gives 0x10.
            if (header != nullptr && header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
                event.unitMask = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(lParam)->dbcv_unitmask;
            }
            {
                std::lock_guard<std::mutex> lock(self->mutex_);
                event.duringCall = self->inCall_;
                self->events_.push_back(event);
            }
            self->changed_.notify_all();
            return TRUE;
        }
        if (message == kResetChipMessage) {
            auto* request = reinterpret_cast<ResetRequest*>(lParam);
            {
                std::lock_guard<std::mutex> lock(self->mutex_);
                self->inCall_ = true;
            }
            // The mutex must be free during this call: a device event sent meanwhile re-enters
            // this procedure on the same thread, and locking a std::mutex twice there would hang.
            request->result = request->sdk->JMChipRstEx(request->path);
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->inCall_ = false;
            return 0;
        }
        if (message == WM_DESTROY) {
            ::PostQuitMessage(0);
        }
        if (message == WM_NCDESTROY) {
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        }
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

std::vector<DeviceEvent> DeviceEventWindow::WaitForEvents(std::size_t count, DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The list is never emptied, so the count includes earlier events: to await one more after
    // two, pass 3. On a timeout the result is shorter than asked.
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return events_.size() >= count; });
    return events_;
}

int DeviceEventWindow::ResetChipOnWindowThread(const Sdk& sdk, const std::string& path) {
    Path64 path64(path);
    // The -1 remains when the message reaches no window, which tells this case from the library's
    // own result.
    ResetRequest request{&sdk, path64.bytes, -1};
    ::SendMessageW(window_, kResetChipMessage, 0, reinterpret_cast<LPARAM>(&request));
    return request.result;
}

bool RunUnixProgram(const std::wstring& program, const std::wstring& commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets a mutable, NUL-terminated copy.
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    if (!testsupport::CreateProcessPatiently(program.c_str(), writable.data(), false, 0, &startup, &process)) {
        return false;
    }
    base::UniqueHandle processHandle(process.hProcess);
    base::UniqueHandle threadHandle(process.hThread);
    ::WaitForSingleObject(processHandle.get(), 60000);
    return true;
}

std::string UnixPath(const std::wstring& windowsPath) {
    using Converter = char*(CDECL*)(const wchar_t*);
    // Wine's kernel32 exports this function and Windows' does not, so a null pointer means there
    // is no Unix path to give. The returned string belongs to the process heap and is copied
    // before it is freed.
    auto convert = reinterpret_cast<Converter>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    if (convert == nullptr) {
        return {};
    }
    char* unix = convert(windowsPath.c_str());
    if (unix == nullptr) {
        return {};
    }
    std::string path = unix;
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return path;
}

}  // namespace emutest
