// The frame driver's fixed slots. A manager or dialog fills its slot from its own .cpp with
// SKYMAP_SLOT; the driver runs the slots in its fixed order and skips the empty ones.
#pragma once

#include <string>

namespace skymap {

enum class SolarSystemMode : int { Legacy = 0, New = 1 };

enum class Slot : int {
    // the frame driver itself (scene/ClientMain_landscape), for the entry
    ClientMain_Start, ClientMain_Update,
    // start stage 1
    InputManager_Start, MainCameraManager_Start, SunSystemManager_Start, StarManager_Start,
    NebulaManager_Start, ConstellationLine_Start, MeshGrid_Start, DeepStarField_Start,
    // start stage 2
    LookAtManager_Start, CompassManager_Start, AutoPositionManager_Start,
    // per frame, in driver order
    InputManager_Update, MainCameraManager_Update, LookAtManager_Update, CompassManager_Update,
    MeshGrid_Update, DeepStarField_Update,
    // UIManager_landscape.Upadate, in order
    DlgTimePanel_Update, DlgCompass_Update, DlgStarTips_Update,
    // SetSolarSystemMode's calls that need no argument
    StarManager_SyncSnapshotAtCurrentTime, RefreshTurbulenceEffect,
    Count
};

// Calls that take the mode (SetSolarSystemMode's fan-out, in its order).
enum class ModeSlot : int {
    SunSystemManager_SetDisplayMode, StarManager_SetDisplayMode, InputManager_SetSolarSystemModeInternal,
    Count
};

// Host messages whose targets live in the display and overlay folders; each target fills its
// slot, and a message with no target is logged and dropped.
enum class TextSlot : int {
    TelescopeData,      // getFocus: the telescope record for the main display
    SerchByName,        // serchByName, once the wait is over
    VoiceDuration, VoicePause, VoiceEnable, SettingTips, OnAudioEnd,
    SendUid,            // the user star overlay loads that user's stars
    ShowFPS,
    Count
};

using SlotFn = void (*)();
using ModeSlotFn = void (*)(SolarSystemMode);
using TextSlotFn = void (*)(const std::string&);

void RegisterSlot(Slot slot, SlotFn fn);
void RegisterModeSlot(ModeSlot slot, ModeSlotFn fn);
void RegisterTextSlot(TextSlot slot, TextSlotFn fn);
// Puts fn in the slot and returns what was there (tests put recorders in and restore).
SlotFn ExchangeSlot(Slot slot, SlotFn fn);
TextSlotFn ExchangeTextSlot(TextSlot slot, TextSlotFn fn);
ModeSlotFn ExchangeModeSlot(ModeSlot slot, ModeSlotFn fn);
// Runs the slot's operation; false when nothing fills it.
bool RunSlot(Slot slot);
bool RunModeSlot(ModeSlot slot, SolarSystemMode mode);
bool RunTextSlot(TextSlot slot, const std::string& arg);

struct SlotRegistration {
    SlotRegistration(Slot s, SlotFn fn) { RegisterSlot(s, fn); }
    SlotRegistration(ModeSlot s, ModeSlotFn fn) { RegisterModeSlot(s, fn); }
    SlotRegistration(TextSlot s, TextSlotFn fn) { RegisterTextSlot(s, fn); }
};

}  // namespace skymap

#define SKYMAP_SLOT_CAT2(a, b) a##b
#define SKYMAP_SLOT_CAT(a, b) SKYMAP_SLOT_CAT2(a, b)
// SKYMAP_SLOT(Slot::StarManager_Start, [] { StarManager::singleton().Start(); });
#define SKYMAP_SLOT(slot, fn) \
    static ::skymap::SlotRegistration SKYMAP_SLOT_CAT(skymap_slot_reg_, __LINE__){slot, fn}
