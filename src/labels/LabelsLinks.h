// What labels/ asks of the head-up display. The display's own files fill these in; a link that
// is not filled reads as "off" or is skipped, so labels/ builds and tests without the display.
#pragma once

#include <string>

namespace skymap {

class RectTransform;

struct LabelsLinks {
    bool (*ToggleVoice)() = nullptr;        // narration is enabled on the display
    bool (*IsFovCircleActive)() = nullptr;  // the eyepiece circle is on screen
    void (*SetAudioTips)(const std::string& tips, const std::string& name) = nullptr;  // narration offer
    RectTransform* (*UIVoice)() = nullptr;  // the on-screen narration label, or null
    void (*CloseAim)() = nullptr;           // DlgCompass.CloseAim
    void (*HidePlanetSign)() = nullptr;     // the selected planet's mark
};

LabelsLinks& GetLabelsLinks();

}  // namespace skymap
