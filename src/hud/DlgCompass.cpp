#include "hud/DlgCompass.h"

#include "hud/DlgMenu_landscape.h"
#include "view/CompassManager.h"
#include "view/ViewLinks.h"

namespace skymap {

namespace {

// The view control reads the guidance state and drives the display's outputs through links,
// so it builds without this folder.
[[maybe_unused]] const bool kLinked = [] {
    ViewLinks& links = GetViewLinks();
    links.GuidanceCompassState = [] { return DlgCompass::Exists() && DlgCompass::singleton().GetCompassState(); };
    links.SetMilkywayAlpha = [](float a) {
        if (DlgMenu_landscape::Exists()) DlgMenu_landscape::singleton().SetMilkywayAlpha(a);
    };
    links.SetNorthSouthEastWestTextSize = [](float s) {
        if (DlgMenu_landscape::Exists()) DlgMenu_landscape::singleton().SetNorthSouthEastWestTextSize(s);
    };
    return true;
}();

}  // namespace

void DlgCompass::SetCompassActive(bool active) {
    CompassManager& compass = CompassManager::singleton();
    if (!compass.SupportsGyro()) {
        m_compassState = false;
        return;
    }
    m_compassState = active;
    if (active)
        compass.Enable();
    else
        compass.Disable();
    if (!m_compassState) {
        if (auto reset = GetViewLinks().ResetSelection) reset();
        CloseAim();
    }
}

void DlgCompass::CloseAim() {
    if (IsVisible() && m_Aim_Transform) m_Aim_Transform->gameObject()->SetActive(false);
    m_SerchState = false;
}

}  // namespace skymap
