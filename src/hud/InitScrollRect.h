// The cell providers of the display's recycled lists: pooled copies of a cell template, handed
// out by row and taken back when they scroll away. The search list fills its cells from the
// display; the eyepiece list through a callback.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/ui_scroll.h"

namespace skymap {

class InitScrollRectBase : public Behaviour, public ICellProvider, public ICellDataSource {
public:
    SceneObject* item = nullptr;  // the cell template (kept inactive)
    int totalCount = 0;
    std::vector<Handle<SceneObject>> pool;

    SceneObject* GetObject(int index) override;
    void ReturnObject(SceneObject* cell) override;
    RecycledList* list() const;
    // Registers with the list, sets its row count and refills from row 0.
    void Init();
};

// The search list: registers itself when it starts; the display fills each cell.
class InitScrollRect_Serch_Landscape : public InitScrollRectBase {
public:
    // Registered already when its owner set it up before the list first ran.
    void Start() override {
        if (RecycledList* l = list(); l && l->prefabSource != this) Init();
    }
    void ProvideData(SceneObject* cell, int idx) override;
    SKYMAP_CLONEABLE(InitScrollRect_Serch_Landscape)
};

// Other lists: registered by their owner's Init(); cells are filled by RefreshCell when set.
class InitScrollRect_Default : public InitScrollRectBase {
public:
    std::function<void(SceneObject*, int)> RefreshCell;
    void ProvideData(SceneObject* cell, int idx) override {
        if (RefreshCell) RefreshCell(cell, idx);
    }
    SKYMAP_CLONEABLE(InitScrollRect_Default)
};

}  // namespace skymap
