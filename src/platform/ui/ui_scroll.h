// Scrolling: ScrollRect (drag, wheel, inertia, elastic or clamped edges) and RecycledList, a
// vertical list that keeps cells only for the rows in view and asks for them by index.
#pragma once

#include <vector>

#include "platform/ui/ui.h"

namespace skymap {

enum class MovementType { Unrestricted, Elastic, Clamped };

// Moves `content` inside `viewport` (its own rect when unset). Positions are content's
// anchoredPosition, in the viewport's units.
class ScrollRect : public Behaviour, public IInitializePotentialDragHandler, public IBeginDragHandler,
                   public IDragHandler, public IEndDragHandler, public IScrollHandler {
public:
    RectTransform* content = nullptr;
    RectTransform* viewport = nullptr;
    Scrollbar* horizontalScrollbar = nullptr;
    Scrollbar* verticalScrollbar = nullptr;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;        // seconds to settle back inside
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept after one second
    float scrollSensitivity = 1.f;    // canvas units per wheel notch
    Vector2 velocity;
    UIEvent<Vector2> onValueChanged;  // the normalized position

    ScrollRect() = default;
    ScrollRect(const ScrollRect& o);
    SKYMAP_CLONEABLE(ScrollRect)
    void OnInstantiated(const CloneMap& map) override;

    // 0 = bottom/left end, 1 = top/right end; reading gives 1 for vertical when it cannot move.
    Vector2 normalizedPosition() const;
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetNormalizedPosition(Vector2 p);
    void SetVerticalNormalizedPosition(float v);
    void StopMovement() { velocity = Vector2::zero; }
    bool isDragging() const { return dragging_; }

    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;
    void LateUpdate() override;

    // Moves the content by the given step of time (LateUpdate uses the frame's unscaled time).
    void Advance(float deltaTime);

private:
    RectTransform* View() const;
    Rect ViewBounds() const;     // viewport rect in viewport space
    Rect ContentBounds() const;  // content rect in viewport space, grown to the view when smaller
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentPosition(Vector2 p);
    void UpdateScrollbars();
    bool LocalCursor(Vector2 screen, Vector2& out) const;

    bool dragging_ = false;
    Vector2 pointerStart_, contentStart_, prevPosition_;
    bool hasPrev_ = false;
};

// Supplies and takes back cells (usually pooled instances of a template).
struct ICellProvider {
    virtual ~ICellProvider() = default;
    virtual SceneObject* GetObject(int index) = 0;
    virtual void ReturnObject(SceneObject* cell) = 0;
};
// Fills a cell with the data of a row.
struct ICellDataSource {
    virtual ~ICellDataSource() = default;
    virtual void ProvideData(SceneObject* cell, int index) = 0;
};

// A vertical list on a ScrollRect object (or any rect with a "Content" child): rows top to bottom
// in `content`, each as tall as its cell's rect after ProvideData. Only the rows that overlap the
// viewport (plus none beyond) have cells; scrolling returns the cells that leave and asks for
// the ones that come in. A row that has not had a cell yet counts as defaultRowHeight.
class RecycledList : public Behaviour {
public:
    ICellProvider* prefabSource = nullptr;
    ICellDataSource* dataSource = nullptr;
    int totalCount = 0;
    float spacing = 0;
    float defaultRowHeight = 100;

    RecycledList() = default;
    RecycledList(const RecycledList& o);
    SKYMAP_CLONEABLE(RecycledList)

    // Rebuilds the visible cells with `startRow` at the top (row 0 unless given).
    void RefillCells(int startRow = 0);
    // Refills the cells in view with their data, keeping the scroll position.
    void RefreshCells();
    // Returns every cell to the provider.
    void ClearCells();
    // Re-measures the cells in view and places the rows again (after cell sizes changed).
    void RebuildLayout();

    int firstVisibleRow() const { return first_; }
    int visibleCellCount() const { return static_cast<int>(cells_.size()); }
    SceneObject* CellAt(int row) const;  // null when the row has no cell
    RectTransform* contentRect() const;
    ScrollRect* scrollRect() const;

    void LateUpdate() override { UpdateCells(); }
    // Matches the cells to the current scroll position.
    void UpdateCells();

private:
    float RowTop(int row) const;  // distance from the content's top to the row's top
    float RowHeight(int row) const;
    void Place(SceneObject* cell, int row);
    SceneObject* MakeCell(int row);
    void Measure(SceneObject* cell, int row);
    void SetContentHeight();

    struct Cell {
        int row;
        Handle<SceneObject> object;
    };
    std::vector<Cell> cells_;      // ascending rows
    std::vector<float> heights_;   // measured row heights, 0 = not yet
    int first_ = 0;
    bool updating_ = false;
};

struct LayoutRebuilder {
    // Re-lays out at once every recycled list at or above `rect`, so new cell sizes take effect
    // in the same frame.
    static void ForceRebuildLayoutImmediate(RectTransform* rect);
};

}  // namespace skymap
