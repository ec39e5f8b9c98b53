// What view/ asks of the head-up display. The display's own files fill these in; a link
// that is not filled is skipped, so view/ builds and tests without the display.
#pragma once

namespace skymap {

struct ViewLinks {
    bool (*GuidanceCompassState)() = nullptr;               // DlgCompass.GetCompassState
    void (*SetMilkywayAlpha)(float alpha) = nullptr;        // DlgMenu_landscape
    void (*SetNorthSouthEastWestTextSize)(float size) = nullptr;
    void (*RescaleCameraCircle)() = nullptr;                // after the view's start-up
    void (*SetCameraState)(bool calibrating) = nullptr;     // DlgMenu_landscape.SetCameraState
    void (*SetAccuracyTips2)() = nullptr;                   // after every calibration state set
    void (*ResetSelection)() = nullptr;                     // ClickStar.ResetStateAll
};

ViewLinks& GetViewLinks();

inline bool GuidanceCompassOn() {
    auto fn = GetViewLinks().GuidanceCompassState;
    return fn && fn();
}

}  // namespace skymap
