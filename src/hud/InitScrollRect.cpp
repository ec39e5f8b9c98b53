#include "hud/InitScrollRect.h"

#include "hud/DlgMenu_landscape.h"

namespace skymap {

SceneObject* InitScrollRectBase::GetObject(int) {
    while (!pool.empty()) {
        SceneObject* cell = pool.back().get();
        pool.pop_back();
        if (!cell) continue;
        cell->SetActive(true);
        return cell;
    }
    if (!item) return nullptr;
    SceneObject* cell = Instantiate(*item, transform());
    cell->SetActive(true);
    return cell;
}

void InitScrollRectBase::ReturnObject(SceneObject* cell) {
    if (!cell) return;
    cell->SetActive(false);
    cell->transform()->SetParent(transform(), false);
    pool.emplace_back(cell);
}

RecycledList* InitScrollRectBase::list() const { return gameObject()->GetComponent<RecycledList>(); }

void InitScrollRectBase::Init() {
    RecycledList* l = list();
    if (!l) return;
    l->prefabSource = this;
    l->dataSource = this;
    l->totalCount = totalCount;
    l->RefillCells();
}

void InitScrollRect_Serch_Landscape::ProvideData(SceneObject* cell, int idx) {
    DlgMenu_landscape::singleton().RefreshCell(cell, idx);
}

}  // namespace skymap
