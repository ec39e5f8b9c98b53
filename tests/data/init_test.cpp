// The start-up load: which outcomes complete the entry's source and which are only logged.
#include "data/DataManager.h"
#include "data/DataTables.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/services/settings.h"
#include "platform/core/task.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace skymap;
using namespace skymap::Game;

namespace {

// Tables, scheduler, settings and the logging switch are shared by the whole process, so TearDown
// puts them back to keep one test's state out of the next.
class InitTest : public ::testing::Test {
protected:
    void SetUp() override {
        DataManager::ResetTablesForTests();
        CustomDebug::enableLogging = true;
    }
    void TearDown() override {
        CustomDebug::enableLogging = false;
        TaskScheduler::Get().Reset();
        Settings::SetCurrent(Settings());
        DataManager::ResetTablesForTests();
        // For tests that wrote no file the path is empty; the call then fails and its result is
        // ignored.
        std::remove(tempPath.c_str());
    }
    // Points the catalogue setting at `path`, runs Init for two frames, returns whether it completed.
    bool RunInit(const std::string& path) {
        // The path goes into the JSON text unescaped, so it must hold no quote or backslash. The
        // callback answers null to each name and so adds no value of its own.
        Settings::SetCurrent(Settings::FromJson("{\"catalog\":\"" + path + "\"}", [](const char*) {
            return static_cast<const char*>(nullptr);
        }));
        CompletionSource<void> sources;
        Task t = DataManager::Init(sources);
        EXPECT_FALSE(sources.IsCompleted());  // nothing happens before the next frame
        // No engine loop runs here, so the test raises the frame count and runs the scheduler pass
        // by hand.
        for (int frame = 0; frame < 2; ++frame) {
            ++Time::frameCount;
            TaskScheduler::Get().RunNextFramePass();
        }
        // The task ends successfully even when the load fails; the source alone tells the two
        // outcomes apart.
        EXPECT_TRUE(t.IsCompletedSuccessfully());
        return sources.IsCompleted();
    }
    // The process id keeps test processes that run side by side off each other's file. The stream
    // is a temporary, closed at the end of its statement, so the bytes are on file before the path
    // is returned.
    std::string WriteTemp(const std::vector<std::uint8_t>& bytes) {
        tempPath = ::testing::TempDir() + "skymap_init_test-" + std::to_string(getpid()) + ".byte";
        std::ofstream(tempPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
        return tempPath;
    }
    std::string tempPath;
};

}  // namespace

TEST_F(InitTest, CommittedBundleCompletesTheSource) {
    LogCapture log;
    EXPECT_TRUE(RunInit(std::string(SKYMAP_TEST_ASSETS) + "/csv.byte"));
    EXPECT_GT(DataConstellationManager::Instance().Count(), 0);
    EXPECT_TRUE(log.Contains("start read csv"));
    EXPECT_TRUE(log.Contains("csv bytes length:"));
    EXPECT_TRUE(log.Contains("init csv finish"));
}

TEST_F(InitTest, VersionMismatchStillCompletes) {
    // Length 7 and "csv ver", then version 2, outer length 4 and a table count of 0. The version
    // alone is wrong, and that counts as a finished start-up with empty tables.
    std::vector<std::uint8_t> bytes{7, 'c', 's', 'v', ' ', 'v', 'e', 'r', 2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(RunInit(WriteTemp(bytes)));
    EXPECT_EQ(DataConfigManager::Instance().Count(), 0);
}

TEST_F(InitTest, FailuresAreLoggedAndLeaveTheSourcePending) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool missing;
    };
    // The truncated bundle has the right version but promises 8 outer bytes and holds 4.
    const Case cases[] = {
        {"missing file", {}, true},
        {"truncated bundle", {7, 'c', 's', 'v', ' ', 'v', 'e', 'r', 1, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0}, false},
        {"empty file", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const std::string path = c.missing ? ::testing::TempDir() + "no-such-bundle.byte" : WriteTemp(c.bytes);
        EXPECT_FALSE(RunInit(path));
        // The capture is new for each case, so this means exactly one error line per failure.
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
    }
}
