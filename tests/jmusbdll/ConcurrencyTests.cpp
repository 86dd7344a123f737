// The shared state under concurrent use: several processes changing it at once lose no update,
// and threads of one process may call the entries at the same time.

#include "EmulatorTestSupport.h"

#include <atomic>
#include <future>

namespace emutest {
namespace {

using Concurrency = EmulatorTest;

TEST_F(Concurrency, ProcessesAddingDrivesAtOnceLoseNone) {
    const std::vector<std::string> serials{"VQ0000000011", "VQ0000000012", "VQ0000000013", "VQ0000000014"};
    std::vector<std::future<ProcessResult>> runs;
    for (std::size_t i = 0; i < serials.size(); ++i) {
        // Each drive gets its own pair of letters, two apart: i = 0 gives E and F, i = 3 gives K
        // and L.
        std::string letter(1, static_cast<char>('E' + 2 * i));
        std::string cdLetter(1, static_cast<char>('F' + 2 * i));
        // The launch policy forces a thread per run; a deferred run would only start at get(), one
        // after another. Copies are captured because the letters die with each pass of the loop.
        runs.push_back(std::async(std::launch::async, [=] {
            return RunBridgesim({"add", serials[i], "--disk-letter", letter, "--cd-letter", cdLetter});
        }));
    }
    // get() waits for every process, so the listing below sees the finished state.
    for (auto& run : runs) {
        ProcessResult result = run.get();
        EXPECT_EQ(result.exitCode, 0u) << result.errors;
    }
    ProcessResult list = RunBridgesim({"list"});
    for (const std::string& serial : serials) {
        EXPECT_NE(list.output.find(serial + " detached no-password"), std::string::npos) << list.output;
    }
}

TEST_F(Concurrency, ThreadsCallingEntriesTogetherAllGetAnswers) {
    // A fatal failure inside AddDrive only leaves AddDrive; the macro ends the test before any
    // thread starts.
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000021", {"--password", "pw"}));
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000022"));
    std::atomic<int> failures{0};
    auto loginLoop = [&] {
        Path64 path(DiskPath("VQ0000000021"));
        PasswordField32 password("pw");
        for (int i = 0; i < 10; ++i) {
            if (sdk_->AP_Login(path.bytes, password.bytes) != 1) ++failures;
        }
    };
    auto statusLoop = [&] {
        for (int i = 0; i < 200; ++i) {
            // The expected answer stays the same while the other thread logs in to this drive, so
            // the order of the calls does not matter.
            if (StatusBytes(DiskPath("VQ0000000021")) != 0xAAFF) ++failures;
            if (StatusBytes(CdPath("VQ0000000022")) != 0xAA00) ++failures;
        }
    };
    auto lunLoop = [&] {
        Path64 path(DiskPath("VQ0000000022"));
        for (int i = 0; i < 30; ++i) {
            if (sdk_->AP_ChangeLunNumber(path.bytes, 0) != 1) ++failures;
        }
    };
    // The loops use the test's locals by reference, so all four threads must be joined before it
    // returns.
    std::thread login(loginLoop), status(statusLoop), lun(lunLoop), status2(statusLoop);
    login.join();
    status.join();
    lun.join();
    status2.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace emutest
