// The spine: start stages and per-frame order, host messages, dialogs, singletons, helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/AppEntry.h"
#include "scratch_dir.h"
#include "core/DlgBase.h"
#include "core/Global.h"
#include "core/Module.h"
#include "core/Singleton.h"
#include "core/Slots.h"
#include "core/StartupFailure.h"
#include "hud/DlgCompass.h"
#include "hud/DlgMenu_landscape.h"
#include "platform/core/engine.h"
#include "platform/services/host.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "platform/core/log.h"
#include "platform/ui/resources.h"
#include "platform/core/scene.h"
#include "module_options.h"

namespace skymap {
namespace {

namespace fs = std::filesystem;

// What the recorders saw: "frame:name".
std::vector<std::string> g_seen;
// The frame number goes first, as in "7:InputManager_Start", so readers split the entry at the
// first colon.
void Saw(const char* name) { g_seen.push_back(std::to_string(Time::frameCount) + ":" + name); }

// One token gives both the enum value and the recorded text, so a slot cannot be logged under
// another slot's name.
#define RECORDER(slot) \
    { Slot::slot, [] { Saw(#slot); } }

struct SlotRecorder {
    Slot slot;
    SlotFn fn;
};
// The order of this table does not influence the order of the calls: the module decides when each
// slot runs. The index matters only for pairing a slot with its saved function.
const SlotRecorder kRecorders[] = {
    RECORDER(InputManager_Start),    RECORDER(MainCameraManager_Start), RECORDER(SunSystemManager_Start),
    RECORDER(StarManager_Start),     RECORDER(NebulaManager_Start),     RECORDER(ConstellationLine_Start),
    RECORDER(MeshGrid_Start),        RECORDER(LookAtManager_Start),     RECORDER(CompassManager_Start),
    RECORDER(AutoPositionManager_Start), RECORDER(InputManager_Update), RECORDER(MainCameraManager_Update),
    RECORDER(LookAtManager_Update),  RECORDER(CompassManager_Update),   RECORDER(MeshGrid_Update),
    RECORDER(DlgTimePanel_Update),   RECORDER(DlgCompass_Update),       RECORDER(DlgStarTips_Update),
};

// Puts recorders into the frame-driver slots for one test and restores the real ones after.
class RecordedSlots {
public:
    // ExchangeSlot returns the function it replaces, which goes into saved_ at the same index as
    // its recorder.
    RecordedSlots() {
        g_seen.clear();
        for (const auto& r : kRecorders) saved_.push_back(ExchangeSlot(r.slot, r.fn));
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    // Otherwise later tests in this process would go on running recorders instead of the real
    // slots.
    ~RecordedSlots() {
        for (size_t i = 0; i < saved_.size(); ++i) ExchangeSlot(kRecorders[i].slot, saved_[i]);
    }

private:
    std::vector<SlotFn> saved_;
};

// One folder per process (ctest runs the cases of this binary side by side), gone at exit.
std::string WriteBundle(const std::string& name, const std::string& bytes) {
    static testing_support::ScratchDir dir("skymap-core-test");
    fs::path p = dir.path() / name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed out.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

// Header "csv ver", version 1, an outer packet holding zero tables.
const std::string kEmptyBundle("\x07" "csv ver" "\x01\x00\x00\x00" "\x04\x00\x00\x00" "\x00\x00\x00\x00", 20);

// Runs a module against a recording host and notes the frame of each host call. The module gets a
// pointer to host, so TearDown ends the module while host still exists.
class ModuleTest : public ::testing::Test {
protected:
    // Starts the module at a fixed date and time. With writeCatalog false the bytes are ignored
    // and the path leads to a file that does not exist.
    void Boot(const std::string& catalogBytes, bool writeCatalog = true) {
        ModuleOptions o = testing_support::TestModuleOptions("2026-01-15T12:00:00Z", &host);
        o.catalogPath = writeCatalog ? WriteBundle("csv.byte", catalogBytes) : "/nonexistent/csv.byte";
        module = std::make_unique<Module>(o);
    }
    void TearDown() override {
        module.reset();
    }
    // Frame of the first host call with this name, or -1 if there was none. Entry i of callFrames
    // belongs to host.calls[i], which holds as long as host calls happen only inside frames
    // stepped by RunFrames.
    int FrameOf(const std::string& call) const {
        for (size_t i = 0; i < callFrames.size(); ++i)
            if (host.calls[i].name == call) return callFrames[i];
        return -1;
    }
    // Stamps the calls a frame added with that frame's number: if the log grows from 0 to 2
    // entries in frame 7, callFrames gets 7 twice. Calling module->Frame() directly in a test
    // would break the pairing.
    void RunFrames(int n) {
        for (int i = 0; i < n; ++i) {
            size_t before = host.calls.size();
            module->Frame();
            for (size_t k = before; k < host.calls.size(); ++k) callFrames.push_back(Time::frameCount);
        }
    }
    RecordingHost host;
    std::vector<int> callFrames;
    std::unique_ptr<Module> module;
};

TEST_F(ModuleTest, StartStagesRunOneFrameApartInOrder) {
    // Has to come before Boot so that the start slots already run as recorders. It is also
    // destroyed before TearDown, so the module shuts down with the real slots back in place.
    RecordedSlots rec;
    Boot(kEmptyBundle);
    RunFrames(12);

    // Stage 1 runs in one frame, in order; stage 2 in the next; stage 3's host calls in the one after.
    auto frameOf = [](const std::string& name) {
        for (const auto& s : g_seen)
            if (s.substr(s.find(':') + 1) == name) return std::stoi(s.substr(0, s.find(':')));
        return -1;
    };
    const int stage1 = frameOf("InputManager_Start");
    // The lookup gives -1 for a slot that did not run, and the stage checks below would then
    // compare against meaningless frame numbers.
    ASSERT_GT(stage1, 0);
    std::vector<std::string> stage1Order, stage2Order;
    for (const auto& s : g_seen) {
        const int f = std::stoi(s.substr(0, s.find(':')));
        const std::string name = s.substr(s.find(':') + 1);
        // The suffix test drops the update slots, which run in these same frames.
        if (name.ends_with("_Start") && f == stage1) stage1Order.push_back(name);
        if (name.ends_with("_Start") && f == stage1 + 1) stage2Order.push_back(name);
    }
    EXPECT_EQ(stage1Order, (std::vector<std::string>{"InputManager_Start", "MainCameraManager_Start",
                                                     "SunSystemManager_Start", "StarManager_Start",
                                                     "NebulaManager_Start", "ConstellationLine_Start",
                                                     "MeshGrid_Start"}));
    EXPECT_EQ(stage2Order, (std::vector<std::string>{"LookAtManager_Start", "CompassManager_Start",
                                                     "AutoPositionManager_Start"}));
    // If stage 1 ran in frame 3, stage 2 ran in frame 4 and both host calls belong to frame 5.
    EXPECT_EQ(FrameOf("getFocus"), stage1 + 2);
    EXPECT_EQ(FrameOf("onInit"), stage1 + 2);
    EXPECT_EQ(host.names(), (std::vector<std::string>{"getFocus", "onInit"}));
    EXPECT_TRUE(Global::LoadReady);

    // From stage 1's frame on, every frame runs the driver's slots in their fixed order.
    std::vector<std::string> frameAfter;
    // Frame stage1 + 4 lies two frames after the last start stage, so the list holds just the
    // regular updates.
    for (const auto& s : g_seen)
        if (std::stoi(s.substr(0, s.find(':'))) == stage1 + 4) frameAfter.push_back(s.substr(s.find(':') + 1));
    EXPECT_EQ(frameAfter, (std::vector<std::string>{"InputManager_Update", "MainCameraManager_Update",
                                                    "LookAtManager_Update", "CompassManager_Update",
                                                    "MeshGrid_Update", "DlgTimePanel_Update",
                                                    "DlgCompass_Update", "DlgStarTips_Update"}));
}

TEST_F(ModuleTest, HeaderMismatchStillStarts) {
    std::string bad = kEmptyBundle;
    // Index 0 holds the byte 0x07, so the first letter of the header text is at index 1.
    bad[1] = 'C';  // "Csv ver"
    Boot(bad);
    RunFrames(12);
    // The wrong header does not stop the start: the host gets the same two calls as with the
    // correct bundle.
    EXPECT_EQ(host.names(), (std::vector<std::string>{"getFocus", "onInit"}));
    EXPECT_FALSE(StartupFailure::Shown());
}

TEST_F(ModuleTest, MissingCatalogueIsReportedNotSilent) {
    // Capturing starts before Boot so that an error logged during construction is seen too.
    LogCapture log;
    Boot("", /*writeCatalog=*/false);
    // Well beyond the 12 frames in which a normal start finishes, so an empty host log means the
    // start was held back, not just slow.
    RunFrames(30);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(StartupFailure::Shown());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "catalogue"));
    // The failure is also an object in the scene, so it is more than a flag and a log line.
    EXPECT_NE(Scene::Current().FindDepthFirst(nullptr, "StartupFailure"), nullptr);
}

// serchByName waits one frame and for the user-star fetch; a failed fetch ends the wait.
std::vector<std::string> g_searches;
TEST_F(ModuleTest, SerchByNameWaitsForUserStarsAndEndsOnFailure) {
    g_searches.clear();
    TextSlotFn saved = ExchangeTextSlot(TextSlot::SerchByName, [](const std::string& n) { g_searches.push_back(n); });
    Boot(kEmptyBundle);
    RunFrames(12);
    // Set before the message is posted, so the search already finds the fetch pending when it is
    // handled.
    AppEntry::needWaitAddStar = true;
    module->PostHostMessage("serchByName", "天狼星");
    // Five frames are more than the one-frame wait, so what still holds the search back is the
    // pending fetch.
    RunFrames(5);
    EXPECT_TRUE(g_searches.empty());
    // false reports a failed fetch. It must release the waiting search just as a finished one
    // would, or the host's request would hang.
    AppEntry::OnUserStarFetchEnded(false);
    RunFrames(2);
    EXPECT_EQ(g_searches, (std::vector<std::string>{"天狼星"}));
    ExchangeTextSlot(TextSlot::SerchByName, saved);
}

TEST_F(ModuleTest, FpsKeyBeforeTheDisplayShowsTheReadOutOnceItIsVisible) {
    Boot(kEmptyBundle);
    InputFeed::KeyDown(KeyCode::C);
    // The frame between key down and key up is what lets the module see the press.
    RunFrames(1);
    InputFeed::KeyUp(KeyCode::C);
    // The menu is not visible yet at the time of the press, so the request has to be remembered
    // until the menu appears.
    EXPECT_FALSE(DlgMenu_landscape::singleton().IsVisible());
    RunFrames(12);
    ASSERT_TRUE(DlgMenu_landscape::singleton().IsVisible());
    Transform* fps = DlgMenu_landscape::singleton().m_FPS_Transform;
    ASSERT_NE(fps, nullptr);
    EXPECT_TRUE(fps->gameObject()->activeInHierarchy());
    EXPECT_NE(fps->gameObject()->GetComponent<FPSDisplay>(), nullptr);
    RunFrames(20);  // the read-out has had time to refresh
    auto* text = fps->gameObject()->GetComponentInChildren<Text>(true);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->text.find("fps"), std::string::npos);
}

TEST_F(ModuleTest, QuitEndsTheRun) {
    Boot(kEmptyBundle);
    RunFrames(2);
    module->PostHostMessage("quit", "");
    // A posted message takes effect in a frame, so Quitting() is checked after one more step.
    RunFrames(1);
    EXPECT_TRUE(module->Quitting());
}

TEST_F(ModuleTest, MainDialogsAnchoredAsTheyShouldBe) {
    Boot(kEmptyBundle);
    RunFrames(12);
    auto* menu = DlgMenu_landscape::singleton().UIAsset;
    auto* compass = DlgCompass::singleton().UIAsset;
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(compass, nullptr);
    RectTransform* m = menu->rectTransform();
    RectTransform* c = compass->rectTransform();
    // Anchors at (0, 0) and (1, 1) tie the menu to the full extent of its parent. The compass has
    // equal minimum and maximum anchors at (0.5, 0), which fixes it to a point at half the width
    // instead of stretching it.
    EXPECT_EQ(m->anchorMin, Vector2(0, 0));
    EXPECT_EQ(m->anchorMax, Vector2(1, 1));
    EXPECT_EQ(c->anchorMin, Vector2(0.5f, 0));
    EXPECT_EQ(c->anchorMax, Vector2(0.5f, 0));
    EXPECT_TRUE(DlgMenu_landscape::singleton().IsVisible());
}

// ---- dialog life cycle ---------------------------------------------------------------------

struct DlgProbe : DlgBase<DlgProbe> {
    std::string fileName() const override { return "DlgProbe"; }
    void Init() override { order.push_back("Init"); }
    void Init2() override { order.push_back("Init2"); }
    void OnShow() override { order.push_back("OnShow"); }
    // Hook names in the order DlgBase calls them, so a repeated Init would show up as an extra
    // entry.
    std::vector<std::string> order;
};

// A dialog whose layout does not load. It counts OnShow, the hook that must run even then.
struct DlgNoLayout : DlgBase<DlgNoLayout> {
    std::string fileName() const override { return "DlgNoLayout"; }
    void OnShow() override { ++shows; }
    int shows = 0;
};

TEST_F(ModuleTest, DialogLifeCycle) {
    Boot(kEmptyBundle);
    RunFrames(1);
    // Comes before the first show, because showing a dialog for the first time is what loads its
    // layout.
    Resources::SetRoots(SKYMAP_TEST_SOURCE_DIR "/tests/core/fixtures", SKYMAP_TEST_ASSETS);

    DlgProbe& d = DlgProbe::singleton();
    d.SetVisible(false);  // hiding an unloaded dialog loads nothing
    EXPECT_FALSE(d.Prepared);
    EXPECT_EQ(d.UIAsset, nullptr);

    d.SetVisible(true);
    d.SetVisible(true);  // already visible: nothing happens
    // Two calls to SetVisible(true) leave one entry per hook: loading runs Init and Init2 first,
    // then OnShow.
    EXPECT_EQ(d.order, (std::vector<std::string>{"Init", "Init2", "OnShow"}));
    ASSERT_NE(d.UIAsset, nullptr);
    EXPECT_EQ(d.UIAsset->name, "DlgProbe");
    EXPECT_TRUE(d.IsVisible());

    d.SetVisible(false);
    // Hiding deactivates the layout object but keeps it, so the next show can use it again.
    EXPECT_FALSE(d.UIAsset->activeSelf());
    d.SetVisible(true);
    EXPECT_EQ(d.order.back(), "OnShow");
    // Three entries from the first show plus one OnShow: Init and Init2 did not run a second time.
    EXPECT_EQ(d.order.size(), 4u);
    EXPECT_NE(DlgBaseCore::FindChildByName(d.UIAsset->transform(), "Deep"), nullptr);

    // A missing layout leaves the dialog unloaded and invisible; OnShow still runs.
    DlgNoLayout& n = DlgNoLayout::singleton();
    n.SetVisible(true);
    EXPECT_FALSE(n.Prepared);
    EXPECT_FALSE(n.IsVisible());
    EXPECT_EQ(n.shows, 1);
}

// ---- singleton -----------------------------------------------------------------------------

struct Counted : Singleton<Counted> {
    Counted() { ++constructed; }
    // Static, so the count survives the deletion of the instance and can reveal a second
    // construction.
    static inline int constructed = 0;
};

TEST(SingletonTest, OneInstanceCreatedOnFirstAccess) {
    // Earlier tests in this process may have created instances, so both the singletons and the
    // counter start from a clean slate.
    ResetAllSingletons();
    Counted::constructed = 0;
    EXPECT_FALSE(Counted::Exists());
    Counted& a = Counted::singleton();
    Counted& b = Counted::singleton();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(Counted::constructed, 1);
    ResetAllSingletons();
    EXPECT_FALSE(Counted::Exists());
}

// ---- Global ----------------------------------------------------------------------------------

TEST(GlobalTest, Helpers) {
    // 5 is halfway from 0 to 10, which gives 100 + 0.5 × 100 = 150. Below, 20 is twice the range,
    // which gives 100 + 2 × 100 = 300.
    EXPECT_FLOAT_EQ(Global::Remap(5, 0, 10, 100, 200), 150);
    EXPECT_FLOAT_EQ(Global::Remap(20, 0, 10, 100, 200), 300);  // no clamping
    EXPECT_EQ(Global::UppercaseFirstLetter("m42"), "M42");
    EXPECT_EQ(Global::UppercaseFirstLetter("42m"), "42m");
    EXPECT_EQ(Global::UppercaseFirstLetter(""), "");
    // The first byte here is part of a multi-byte UTF-8 character, and changing it alone would
    // corrupt the text.
    EXPECT_EQ(Global::UppercaseFirstLetter("天狼星"), "天狼星");
    EXPECT_TRUE(Global::StringContainsNumber("NGC 224"));
    EXPECT_FALSE(Global::StringContainsNumber("Orion"));
    EXPECT_FLOAT_EQ(MathExtension::ToFloat(" 39.9 "), 39.9f);
    EXPECT_FLOAT_EQ(MathExtension::ToFloat("abc"), 0);
    // Trailing text makes the whole string count as no number. A prefix parse in the manner of
    // strtof would give 12.
    EXPECT_FLOAT_EQ(MathExtension::ToFloat("12abc"), 0);
    EXPECT_FLOAT_EQ(MathExtension::Sum({}), 0);
    EXPECT_FLOAT_EQ(MathExtension::Sum({1.5f, 2.5f}), 4);

    // With perpendicular unit vectors it is the look rotation.
    const Vector3 f = Vector3(1, 2, 3).normalized();
    // Removing the part of up that lies along f makes u perpendicular to it. f must not be
    // parallel to up, or nothing would be left to normalise.
    const Vector3 u = Vector3::ProjectOnPlane(Vector3::up, f).normalized();
    const Quaternion q = Global::RotationFromForwardAndUp(f, u);
    const Quaternion l = Quaternion::LookRotation(f, u);
    // Compares by angle because a quaternion and its negative describe the same rotation, so
    // comparing components could fail for equal results.
    EXPECT_LT(Quaternion::Angle(q, l), 0.01f);
    EXPECT_LT(Vector3::Distance(q * Vector3::forward, f), 1e-5f);
    EXPECT_LT(Vector3::Distance(q * Vector3::up, u), 1e-5f);
}

std::vector<std::string> g_modeCalls;
TEST(GlobalTest, ModeSwitchFansOutAndSnapshotsOnlyWhenReady) {
    Global::ResetForTests();
    g_modeCalls.clear();
    // This and the next four lines replace the receivers of a mode switch with recorders and keep
    // the real ones for the end of the test.
    auto sun = ExchangeModeSlot(ModeSlot::SunSystemManager_SetDisplayMode, [](SolarSystemMode) { g_modeCalls.push_back("sun"); });
    auto star = ExchangeModeSlot(ModeSlot::StarManager_SetDisplayMode, [](SolarSystemMode) { g_modeCalls.push_back("star"); });
    auto input = ExchangeModeSlot(ModeSlot::InputManager_SetSolarSystemModeInternal, [](SolarSystemMode) { g_modeCalls.push_back("input"); });
    auto snap = ExchangeSlot(Slot::StarManager_SyncSnapshotAtCurrentTime, [] { g_modeCalls.push_back("snapshot"); });
    auto turb = ExchangeSlot(Slot::RefreshTurbulenceEffect, [] { g_modeCalls.push_back("turbulence"); });

    Global::SetSolarSystemMode(true);
    // Nothing is loaded yet at this point, so the star snapshot is absent from the fan-out.
    EXPECT_EQ(g_modeCalls, (std::vector<std::string>{"sun", "star", "input", "turbulence"}));
    EXPECT_TRUE(Global::IsNewSolarSystemActive());
    EXPECT_TRUE(Global::TurbulenceEnabled());

    g_modeCalls.clear();
    Global::LoadReady = true;
    // The mode is already New, yet the whole fan-out runs again: setting the current mode is not
    // skipped. With LoadReady set, the snapshot follows the star call, after the stars have their
    // mode and before the input is switched.
    Global::SetSolarSystemMode(SolarSystemMode::New);
    EXPECT_EQ(g_modeCalls, (std::vector<std::string>{"sun", "star", "snapshot", "input", "turbulence"}));

    // The real functions are put back by hand. The checks above are EXPECTs, which do not leave
    // the test, so these lines are reached even after one has failed.
    ExchangeModeSlot(ModeSlot::SunSystemManager_SetDisplayMode, sun);
    ExchangeModeSlot(ModeSlot::StarManager_SetDisplayMode, star);
    ExchangeModeSlot(ModeSlot::InputManager_SetSolarSystemModeInternal, input);
    ExchangeSlot(Slot::StarManager_SyncSnapshotAtCurrentTime, snap);
    ExchangeSlot(Slot::RefreshTurbulenceEffect, turb);
    Global::ResetForTests();
}

}  // namespace
}  // namespace skymap
