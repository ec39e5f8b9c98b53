#include "labels/ClickStar.h"

#include "labels/LabelsLinks.h"
#include "sky/NebulaManager.h"
#include "sky/PlanetObject.h"
#include "view/ViewLinks.h"

namespace skymap {

LabelsLinks& GetLabelsLinks() {
    static LabelsLinks links;
    return links;
}

namespace {
// Switching the attitude drive off resets the selection through the view's link.
[[maybe_unused]] const bool kLinked = [] {
    GetViewLinks().ResetSelection = [] { ClickStar::singleton().ResetStateAll(); };
    return true;
}();
}  // namespace

void ClickStar::ResetStateAll() {
    if (auto close = GetLabelsLinks().CloseAim) close();
    ResetState_Nebula();
    ResetState_Planet();
}

void ClickStar::ResetState_Nebula() {
    if (NebulaManager::Exists()) NebulaManager::singleton().ClearSelect(curNebula);
    curNebula = nullptr;
}

void ClickStar::ResetState_Planet() {
    if (!curPlanet) return;
    curPlanet->isShowSign = false;
    if (auto hide = GetLabelsLinks().HidePlanetSign) hide();
    curPlanet = nullptr;
}

}  // namespace skymap
