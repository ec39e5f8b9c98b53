// The astronomical model reaches the module from the C interface's options, else SKYMAP_MODEL;
// an unknown name falls back to the precise model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "astro/TrueSky.h"
#include "skymap/skymap.h"

namespace {

class ModelOption : public ::testing::Test {
protected:
    std::string dataDir = ::testing::TempDir() + "skymap-model-" + std::to_string(getpid());
    skymap_options options{};
    void SetUp() override {
        options.assets_dir = SKYMAP_TEST_ASSETS;
        options.catalog_path = SKYMAP_TEST_SOURCE_DIR "/examples/empty-catalogue.byte";
        std::filesystem::create_directories(dataDir);
        options.data_dir = dataDir.c_str();
    }
    void TearDown() override {
        unsetenv("SKYMAP_MODEL");
        skymap::SetAstroModel(skymap::AstroModel::Precise);
        std::filesystem::remove_all(dataDir);
    }
    skymap::AstroModel Booted() {
        skymap::SetAstroModel(skymap::AstroModel(-1));  // neither, so the boot must set it
        skymap_module* m = skymap_create(&options);
        EXPECT_NE(m, nullptr);
        const skymap::AstroModel model = skymap::CurrentAstroModel();
        skymap_destroy(m);
        return model;
    }
};

TEST_F(ModelOption, OptionThenEnvironmentThenPrecise) {
    EXPECT_EQ(Booted(), skymap::AstroModel::Precise);  // nothing said
    setenv("SKYMAP_MODEL", "classic", 1);
    EXPECT_EQ(Booted(), skymap::AstroModel::Classic);
    options.model = "precise";  // the option wins over the environment
    EXPECT_EQ(Booted(), skymap::AstroModel::Precise);
    unsetenv("SKYMAP_MODEL");
    options.model = "Classic";
    EXPECT_EQ(Booted(), skymap::AstroModel::Classic);
    options.model = "exact";  // unknown: logged, precise
    EXPECT_EQ(Booted(), skymap::AstroModel::Precise);
}

}  // namespace
