// Before user stars are destroyed (a new list replaces them), the in-view tracker and the labels
// let go of them: a star in view leaves it (its label goes) and no set keeps its pointer.
#include <algorithm>

#include "labels/LookAtManager.h"
#include "sky/StarManager.h"

namespace skymap {
namespace {

void DropUserStars(const std::vector<StarObject*>& removed) {
    if (!LookAtManager::Exists()) return;
    LookAtManager& tracker = LookAtManager::singleton();
    auto gone = [&removed](const StarObject* s) { return std::find(removed.begin(), removed.end(), s) != removed.end(); };
    for (StarObject* s : tracker.CurStars)
        if (gone(s)) s->Exit();
    std::erase_if(tracker.CurStars, gone);
    if (gone(tracker.AudioAim_Star)) tracker.AudioAim_Star = nullptr;
    tracker.RequestPass();
}

[[maybe_unused]] const bool registered = [] {
    StarManager::UserStarsRemovingListeners().push_back(&DropUserStars);
    return true;
}();

}  // namespace
}  // namespace skymap
