// Before user stars are destroyed (a new list replaces them), the search list drops their rows;
// the tracker and the labels let go through StarObject::RemovedHandler.
#include <algorithm>

#include "hud/DlgMenu_landscape.h"
#include "platform/ui/ui_scroll.h"
#include "sky/StarManager.h"

namespace skymap {
namespace {

void DropUserStarRows(const std::vector<StarObject*>& removed) {
    if (!DlgMenu_landscape::Exists()) return;
    DlgMenu_landscape& menu = DlgMenu_landscape::singleton();
    const size_t before = menu.curSerchData.size();
    std::erase_if(menu.curSerchData, [&removed](const SerchData& row) {
        return row.starObject && std::find(removed.begin(), removed.end(), row.starObject) != removed.end();
    });
    if (menu.curSerchData.size() != before && menu.loop) {
        menu.loop->totalCount = static_cast<int>(menu.curSerchData.size());
        menu.loop->RefillCells(0);
    }
}

[[maybe_unused]] const bool registered = [] {
    StarManager::UserStarsRemovingListeners().push_back(&DropUserStarRows);
    return true;
}();

}  // namespace
}  // namespace skymap
