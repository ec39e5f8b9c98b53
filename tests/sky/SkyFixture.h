// A scene with the "Stars" parent, the source assets (and the generated textures when built),
// a simulated clock at a fixed winter evening in Beijing, and small catalogue tables built per
// test (or the committed bundle).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "astro/Cele.h"
#include "astro/SkyBoxManager.h"
#include "astro/SkyTime.h"
#include "core/Global.h"
#include "core/Singleton.h"
#include "data/DataManager.h"
#include "data/DataTables.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "platform/ui/resources.h"
#include "platform/core/scene.h"

namespace skymap::testing_sky {

using namespace skymap::Game;

// Builds a legacy catalogue row, where the magnitude is text. Rows made without an `hd` argument
// all share the same HDID, so pass one where a test tells stars apart by it.
inline DataConstellation Legacy(std::string name, float raHours, float dec, std::string mag, std::string spectrum,
                                std::string hd = "1") {
    DataConstellation r;
    r.FixedName = std::move(name);
    r.RA_2 = raHours;
    r.DEC_2 = dec;
    r.ApparentMagnitude = std::move(mag);
    r.Spectrum = std::move(spectrum);
    r.HDID = std::move(hd);
    return r;
}

// Builds a row for the new catalogue, whose magnitude is a number, unlike the legacy one.
inline DataNewConstellation NewStar(std::string name, float raHours, float dec, float mag, std::string spectrum,
                                    std::string class1 = "") {
    DataNewConstellation r;
    r.FixedName = std::move(name);
    r.RA = raHours;
    r.DEC = dec;
    r.ApparentMagnitude = mag;
    r.Spectrum = std::move(spectrum);
    r.Class1 = std::move(class1);
    return r;
}

// Levels run from 1 to 7 without a gap, and each path is derived from its level: level 3 gives
// `Star_Lv3`.
inline std::vector<DataStarLevel> SevenLevels() {
    std::vector<DataStarLevel> levels;
    for (int i = 1; i <= 7; ++i) {
        DataStarLevel l;
        l.Level = i;
        l.Path = "Star_Lv" + std::to_string(i);
        levels.push_back(l);
    }
    return levels;
}

class SkyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAllSingletons();
        Global::ResetForTests();
        _Cele::ResetForTests();
        SkyTime::ResetForTests();
        Scene::Current().Clear();
        DataManager::ResetTablesForTests();
        Resources::SetRoots(SKYMAP_TEST_GENERATED_ASSETS, SKYMAP_TEST_ASSETS);
        SetRenderAssetFolders({SKYMAP_TEST_GENERATED_ASSETS, SKYMAP_TEST_ASSETS});
        RegisterRenderResources();
        // 2026-01-15 20:00 at UTC + 8.
        clock.Set(DateTime(2026, 1, 15, 12, 0, 0, 0, DateTimeKind::Utc), TimeSpan::FromHours(8));
        Clock::Set(&clock);
        SkyBoxManager::singleton().SetPosition(116.3f, 39.9f);
        Scene::Current().CreateObject("Stars");
        DataStarLevelManager::Instance().SetRows(SevenLevels());
    }
    void TearDown() override {
        SetAstroModel(AstroModel::Precise);  // the default, for fixtures that pinned the classic one
        ResetAllSingletons();
        Scene::Current().Clear();
        DataManager::ResetTablesForTests();
        Global::ResetForTests();
        _Cele::ResetForTests();
        SkyTime::ResetForTests();
        Clock::Set(nullptr);
    }

    // Returns false both when the file can't be read and when the bundle ends in any status but
    // Loaded, so callers should assert on the result.
    static bool LoadBundle() {
        std::vector<std::uint8_t> bytes;
        if (!ReadAllBytes(std::string(SKYMAP_TEST_ASSETS) + "/csv.byte", bytes)) return false;
        return DataManager::Instance().TryLoadCSV(bytes).status == BundleStatus::Loaded;
    }

    SimulatedClock clock;
};

}  // namespace skymap::testing_sky
