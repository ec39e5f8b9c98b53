// The C interface as an embedding app uses it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "skymap/skymap.h"

namespace {

struct Calls {
    std::vector<std::string> seen;
};

void OnHostCall(const char* method, const char* arg, void* user) {
    auto* calls = static_cast<Calls*>(user);
    calls->seen.push_back(std::string(method) + (arg ? std::string("(") + arg + ")" : ""));
}

TEST(CInterface, BootsGreetsTheHostAndQuits) {
    skymap_options options{};
    options.assets_dir = SKYMAP_TEST_ASSETS;
    options.catalog_path = SKYMAP_TEST_SOURCE_DIR "/examples/empty-catalogue.byte";
    const std::string dataDir = ::testing::TempDir() + "skymap-capi-" + std::to_string(getpid());
    std::filesystem::create_directories(dataDir);
    options.data_dir = dataDir.c_str();
    skymap_module* m = skymap_create(&options);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(skymap_create(&options), nullptr);  // one module per process

    Calls calls;
    skymap_set_host_callback(m, &OnHostCall, &calls);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(skymap_frame(m), 1);
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"getFocus", "onInit"}));

    // Bad input is refused, not crashed on.
    EXPECT_EQ(skymap_send_message(m, nullptr, "x"), 0);
    EXPECT_EQ(skymap_send_message(nullptr, "quit", nullptr), 0);
    skymap_feed_touch(m, 0, SKYMAP_TOUCH_BEGAN, INFINITY, 10);
    skymap_feed_key(m, 100000, 1);
    skymap_feed_location(m, 200, 0);

    EXPECT_EQ(skymap_send_message(m, "quit", nullptr), 1);
    EXPECT_EQ(skymap_frame(m), 0);
    skymap_destroy(m);

    // After destroy a new module may be made.
    skymap_module* again = skymap_create(&options);
    EXPECT_NE(again, nullptr);
    skymap_destroy(again);
}

}  // namespace
