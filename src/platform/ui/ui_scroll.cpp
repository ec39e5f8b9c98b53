/*
 * Moves a content rect behind a view in answer to drags, the wheel and leftover speed, and fills
 * such a content with cell objects for the rows in view. Input and per-frame motion in ScrollRect
 * both end in SetContentPosition, with CalculateOffset supplying the correction back to the edges.
 * RecycledList meets it at the content rect: UpdateCells reads where the content stands, takes
 * cells from prefabSource, has dataSource fill them and records their heights. Row positions and
 * the content's height are sums of those heights, so cells are measured after filling and placed
 * last.
 */
#include "platform/ui/ui_scroll.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace skymap {

namespace {

// Axis-aligned box around the four corners of rt, in the local space of `space`. It can be
// compared directly with space->rect().
Rect BoundsIn(const RectTransform* space, const RectTransform* rt) {
    Vector3 c[4];
    rt->GetWorldCorners(c);
    Vector2 mn(1e30f, 1e30f), mx(-1e30f, -1e30f);
    for (auto& w : c) {
        const Vector3 l = space->InverseTransformPoint(w);
        mn = Vector2(std::min(mn.x, l.x), std::min(mn.y, l.y));
        mx = Vector2(std::max(mx.x, l.x), std::max(mx.y, l.y));
    }
    return Rect(mn.x, mn.y, mx.x - mn.x, mx.y - mn.y);
}

// Turns the distance pulled past an edge into the distance shown. The result keeps the sign and
// approaches viewSize without reaching it: in a 500-unit view, a pull of 100 gives (1 - 1/1.11) *
// 500, about 49.5.
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    const float a = std::fabs(overStretching);
    return (1 - 1 / (a * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.f : 1.f);
}

// Damped spring step towards target that also carries velocity from one call to the next. The
// polynomial in x approximates exp(x), so long frames stay stable.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.f / smoothTime;
    const float x = omega * dt;
    const float e = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // A step that passes the target lands on it with zero velocity, so the content doesn't swing
    // around the edge.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = dt > 0 ? (out - target) / dt : 0;
    }
    return out;
}

}  // namespace

// ---- ScrollRect ----
ScrollRect::ScrollRect(const ScrollRect& o)
    : Behaviour(o), content(o.content), viewport(o.viewport), horizontalScrollbar(o.horizontalScrollbar),
      verticalScrollbar(o.verticalScrollbar), horizontal(o.horizontal), vertical(o.vertical),
      movementType(o.movementType), elasticity(o.elasticity), inertia(o.inertia),
      decelerationRate(o.decelerationRate), scrollSensitivity(o.scrollSensitivity) {}

// The copied pointers still name the source's objects; the map exchanges them for their
// counterparts in the new copy.
void ScrollRect::OnInstantiated(const CloneMap& map) {
    content = map.Get(content);
    viewport = map.Get(viewport);
    horizontalScrollbar = map.Get(horizontalScrollbar);
    verticalScrollbar = map.Get(verticalScrollbar);
}

RectTransform* ScrollRect::View() const {
    if (viewport) return viewport;
    return gameObject() ? gameObject()->rectTransform() : nullptr;
}

Rect ScrollRect::ViewBounds() const {
    const RectTransform* v = View();
    return v ? v->rect() : Rect();
}

Rect ScrollRect::ContentBounds() const {
    const RectTransform* v = View();
    if (!v || !content) return Rect();
    Rect b = BoundsIn(v, content);
    // Content smaller than the view behaves as if it filled it, kept at its pivot side.
    const Rect view = ViewBounds();
    // Positive on an axis where the content is smaller than the view. The two terms below add up
    // to excess * pivot: with 100 units spare, pivot 0 keeps the low edge in place and pivot 1
    // moves it down by 100, which keeps the high edge.
    const Vector2 excess = view.size() - b.size();
    if (excess.x > 0) {
        b.x -= excess.x * (content->pivot.x - 0.5f) + excess.x * 0.5f;
        b.width = view.width;
    }
    if (excess.y > 0) {
        b.y -= excess.y * (content->pivot.y - 0.5f) + excess.y * 0.5f;
        b.height = view.height;
    }
    return b;
}

// Returns what must be added to a move of delta so that the content still covers the view; zero
// when no gap would open. Example: view y -400..0, content -1000..0, delta 700 puts the content's
// bottom at -300, so the offset is -100. ContentBounds is at least as large as the view, so an
// axis can't have gaps at both ends. The delta is in anchoredPosition units and is added
// unconverted to bounds in view space, so the two must share scale and axes.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType == MovementType::Unrestricted || !content) return offset;
    const Rect view = ViewBounds();
    const Rect c = ContentBounds();
    Vector2 mn = c.min(), mx = c.max();
    if (horizontal) {
        mn.x += delta.x;
        mx.x += delta.x;
        if (mn.x > view.xMin()) offset.x = view.xMin() - mn.x;
        else if (mx.x < view.xMax()) offset.x = view.xMax() - mx.x;
    }
    if (vertical) {
        mn.y += delta.y;
        mx.y += delta.y;
        if (mx.y < view.yMax()) offset.y = view.yMax() - mx.y;
        else if (mn.y > view.yMin()) offset.y = view.yMin() - mn.y;
    }
    return offset;
}

// Axes that don't scroll keep their present coordinate, whatever the caller passes. An unchanged
// position returns early, so listeners hear of real moves only, and the scrollbars are already up
// to date when they do.
void ScrollRect::SetContentPosition(Vector2 p) {
    if (!content) return;
    if (!horizontal) p.x = content->anchoredPosition.x;
    if (!vertical) p.y = content->anchoredPosition.y;
    if (p.x == content->anchoredPosition.x && p.y == content->anchoredPosition.y) return;
    content->anchoredPosition = p;
    UpdateScrollbars();
    onValueChanged.Invoke(normalizedPosition());
}

// 0 is left or bottom, 1 is right or top. It uses the content's true bounds, not the widened ones,
// and isn't clamped, so a content pulled past its edge gives values outside 0..1. Example: view y
// -400..0 and content -1000..0 give (-400 + 1000) / 600 = 1, the top.
Vector2 ScrollRect::normalizedPosition() const {
    if (!content) return Vector2::zero;
    const Rect view = ViewBounds();
    const Rect c = BoundsIn(View(), content);
    Vector2 r;
    for (int axis = 0; axis < 2; ++axis) {
        const float room = c.size()[axis] - view.size()[axis];
        // Nothing to scroll on this axis: report left or top, and avoid dividing by zero.
        if (room <= 0) {
            r[axis] = axis == 1 ? 1.f : 0.f;
            continue;
        }
        r[axis] = (view.min()[axis] - c.min()[axis]) / room;
    }
    return r;
}

void ScrollRect::SetNormalizedPosition(Vector2 n) {
    if (!content) return;
    const Rect view = ViewBounds();
    const Rect c = BoundsIn(View(), content);
    Vector2 p = content->anchoredPosition;
    for (int axis = 0; axis < 2; ++axis) {
        const float room = c.size()[axis] - view.size()[axis];
        if (room <= 0) continue;
        // Inverse of normalizedPosition: finds where the content's low edge must be and shifts by
        // the difference. With a 400 view at -400..0, 600 of room and n = 0.5, the low edge goes
        // to -700.
        const float wantMin = view.min()[axis] - n[axis] * room;
        p[axis] += wantMin - c.min()[axis];
    }
    SetContentPosition(p);
}

void ScrollRect::SetVerticalNormalizedPosition(float v) { SetNormalizedPosition(Vector2(normalizedPosition().x, v)); }

void ScrollRect::UpdateScrollbars() {
    if (!content) return;
    const Rect view = ViewBounds();
    const Rect c = ContentBounds();
    const Vector2 n = normalizedPosition();
    if (verticalScrollbar) {
        // The handle's share is the visible part of the content: 400 of 1000 gives 0.4. The
        // widened bounds make it 1 when everything fits.
        verticalScrollbar->SetSize(c.height > 0 ? Mathf::Clamp01(view.height / c.height) : 1.f);
        // Set without notifying, so a move of the content doesn't come back as a scrollbar change.
        verticalScrollbar->SetValueWithoutNotify(n.y);
    }
    if (horizontalScrollbar) {
        horizontalScrollbar->SetSize(c.width > 0 ? Mathf::Clamp01(view.width / c.width) : 1.f);
        horizontalScrollbar->SetValueWithoutNotify(n.x);
    }
}

// Screen pixels serve as world positions, as they do under a root canvas. When there is no view,
// out is left untouched.
bool ScrollRect::LocalCursor(Vector2 screen, Vector2& out) const {
    const RectTransform* v = View();
    if (!v) return false;
    const Vector3 l = v->InverseTransformPoint(Vector3(screen.x, screen.y, 0));
    out = Vector2(l.x, l.y);
    return true;
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
    // A press halts a glide even if no drag follows.
    if (e.button == InputButton::Left) velocity = Vector2::zero;
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (e.button != InputButton::Left || !isActiveAndEnabled() || !content) return;
    // From the press point, so the content stays under the finger from the first touch on.
    if (!LocalCursor(e.pressPosition, pointerStart_)) return;
    contentStart_ = content->anchoredPosition;
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!dragging_ || e.button != InputButton::Left || !isActiveAndEnabled() || !content) return;
    Vector2 cursor;
    if (!LocalCursor(e.position, cursor)) return;
    // Computed from the start of the drag rather than from the last event, so the edge corrections
    // below don't add up over the drag.
    Vector2 p = contentStart_ + (cursor - pointerStart_);
    // The bounds reflect where the content is now, so the delta must be taken from its present
    // position, not from contentStart_.
    const Vector2 offset = CalculateOffset(p - content->anchoredPosition);
    p = p + offset;
    if (movementType == MovementType::Elastic) {
        const Rect view = ViewBounds();
        // Adding offset put the content exactly at the edge; this lets it out again by the damped
        // amount. A pull 100 beyond the edge of a 500-unit view has offset -100 and ends about
        // 49.5 beyond it.
        if (offset.x != 0) p.x -= RubberDelta(offset.x, view.width);
        if (offset.y != 0) p.y -= RubberDelta(offset.y, view.height);
    }
    SetContentPosition(p);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
    // The velocity gathered by Advance during the drag is kept and drives the glide.
    if (e.button == InputButton::Left) dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!isActiveAndEnabled() || !content) return;
    Vector2 d = e.scrollDelta;
    d.y *= -1;  // wheel up shows the rows above
    if (vertical && !horizontal) {
        // A view that scrolls on one axis takes the stronger of the two wheel axes, so a sideways
        // wheel also moves a vertical list.
        if (std::fabs(d.x) > std::fabs(d.y)) d.y = d.x;
        d.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(d.y) > std::fabs(d.x)) d.x = d.y;
        d.y = 0;
    }
    Vector2 p = content->anchoredPosition + d * scrollSensitivity;
    // Elastic content may be wheeled past its edge; Advance then springs it back.
    if (movementType == MovementType::Clamped) p = p + CalculateOffset(p - content->anchoredPosition);
    SetContentPosition(p);
}

void ScrollRect::LateUpdate() { Advance(Time::unscaledDeltaTime); }

// One frame of motion. When not dragged, each axis springs back if elastic and out of bounds,
// otherwise glides or stops. While dragged, it only samples the speed for the later glide.
void ScrollRect::Advance(float dt) {
    if (!content) return;
    const Vector2 offset = CalculateOffset(Vector2::zero);
    if (!dragging_ && dt > 0 && (offset.x != 0 || offset.y != 0 || velocity.x != 0 || velocity.y != 0)) {
        Vector2 p = content->anchoredPosition;
        for (int axis = 0; axis < 2; ++axis) {
            if (movementType == MovementType::Elastic && offset[axis] != 0) {
                float v = velocity[axis];
                p[axis] = SmoothDamp(p[axis], p[axis] + offset[axis], v, elasticity, dt);
                if (std::fabs(v) < 1) v = 0;
                velocity[axis] = v;
            } else if (inertia) {
                // decelerationRate is the share of speed left after one second, whatever the frame
                // rate: at 0.1, 1000 units per second falls to 100. Speeds under 1 become zero so
                // that the glide ends.
                velocity[axis] *= std::pow(decelerationRate, dt);
                if (std::fabs(velocity[axis]) < 1) velocity[axis] = 0;
                p[axis] += velocity[axis] * dt;
            } else {
                velocity[axis] = 0;
            }
        }
        if (movementType == MovementType::Clamped) p = p + CalculateOffset(p - content->anchoredPosition);
        SetContentPosition(p);
    }
    if (dragging_ && inertia && dt > 0 && hasPrev_) {
        const Vector2 v = (content->anchoredPosition - prevPosition_) / dt;
        // Blends in the latest speed instead of taking it whole, which evens out jitter. Holding
        // the pointer still feeds in zeros, so a pause before release weakens the fling.
        velocity = Vector2::Lerp(velocity, v, dt * 10);
    }
    prevPosition_ = content->anchoredPosition;
    hasPrev_ = true;
}

// ---- RecycledList ----
RecycledList::RecycledList(const RecycledList& o)
    : Behaviour(o), totalCount(o.totalCount), spacing(o.spacing), defaultRowHeight(o.defaultRowHeight) {}

ScrollRect* RecycledList::scrollRect() const { return gameObject() ? gameObject()->GetComponent<ScrollRect>() : nullptr; }

RectTransform* RecycledList::contentRect() const {
    // The ScrollRect's content wins; a child named "Content" serves a list without one.
    if (ScrollRect* s = scrollRect(); s && s->content) return s->content;
    if (!transform()) return nullptr;
    Transform* c = transform()->Find("Content");
    return c ? dynamic_cast<RectTransform*>(c) : nullptr;
}

float RecycledList::RowHeight(int row) const {
    // A stored height of 0 means not measured yet, and the default stands in.
    if (row >= 0 && row < static_cast<int>(heights_.size()) && heights_[static_cast<size_t>(row)] > 0)
        return heights_[static_cast<size_t>(row)];
    return defaultRowHeight;
}

// Distance from the content's top to the row's top. With heights 50 and 60 and spacing 10, row 2
// starts at 130. The result shifts when a row above is measured at something other than the
// default.
float RecycledList::RowTop(int row) const {
    float y = 0;
    for (int i = 0; i < row; ++i) y += RowHeight(i) + spacing;
    return y;
}

void RecycledList::Measure(SceneObject* cell, int row) {
    RectTransform* rt = cell ? cell->rectTransform() : nullptr;
    if (!rt || row < 0) return;
    if (static_cast<int>(heights_.size()) < totalCount) heights_.resize(static_cast<size_t>(totalCount), 0.f);
    const float h = rt->rect().height;
    // A cell without height keeps the earlier value, and a row beyond totalCount is ignored.
    if (h > 0 && row < static_cast<int>(heights_.size())) {
        heights_[static_cast<size_t>(row)] = h;
    }
}

void RecycledList::Place(SceneObject* cell, int row) {
    RectTransform* rt = cell->rectTransform();
    if (!rt) return;
    // Rows hang from the content's top edge.
    const float h = rt->rect().height;
    // The height was read first because changing stretched anchors would alter it. With both
    // anchors at the top, sizeDelta.y is the height itself.
    rt->anchorMin.y = rt->anchorMax.y = 1.f;
    rt->sizeDelta.y = h;
    rt->pivot.y = 1.f;
    rt->anchoredPosition.y = -RowTop(row);
}

// The caller must have checked prefabSource. The cell is parented and active before it is filled,
// and measured afterwards, since its data may change its height. Returns null when the provider
// has no object.
SceneObject* RecycledList::MakeCell(int row) {
    RectTransform* content = contentRect();
    SceneObject* cell = prefabSource->GetObject(row);
    if (!cell) return nullptr;
    if (content && cell->transform()->parent() != content) cell->transform()->SetParent(content, false);
    if (!cell->activeSelf()) cell->SetActive(true);
    if (dataSource) dataSource->ProvideData(cell, row);
    Measure(cell, row);
    return cell;
}

void RecycledList::SetContentHeight() {
    RectTransform* content = contentRect();
    if (!content) return;
    float total = RowTop(totalCount);
    // RowTop counts a gap after each row, and the last row has none.
    if (totalCount > 0) total -= spacing;
    // Stretched anchors already contribute this much height. Three rows of 50 with spacing 10 need
    // 170; stretched over a 400-high parent, sizeDelta.y becomes -230.
    const float stretch = (content->anchorMax.y - content->anchorMin.y) * content->parentRect().height;
    content->sizeDelta.y = std::max(0.f, total) - stretch;
}

SceneObject* RecycledList::CellAt(int row) const {
    for (const Cell& c : cells_)
        if (c.row == row) return c.object.get();
    return nullptr;
}

void RecycledList::ClearCells() {
    for (Cell& c : cells_)
        if (SceneObject* o = c.object.get(); o && prefabSource) prefabSource->ReturnObject(o);
    cells_.clear();
}

// Starts afresh at startRow. Heights are forgotten first, so the start position counts default
// heights: row 5 at 50 plus spacing 10 gives 300. The position is written directly, without the
// ScrollRect's onValueChanged.
void RecycledList::RefillCells(int startRow) {
    ClearCells();
    heights_.assign(static_cast<size_t>(std::max(0, totalCount)), 0.f);
    RectTransform* content = contentRect();
    if (content) {
        startRow = std::clamp(startRow, 0, std::max(0, totalCount - 1));
        content->anchoredPosition.y = RowTop(startRow);
        // Otherwise a glide left from the old rows would carry the list away from startRow.
        if (ScrollRect* s = scrollRect()) s->StopMovement();
    }
    UpdateCells();
}

void RecycledList::RefreshCells() {
    if (!dataSource) return;
    for (Cell& c : cells_)
        if (SceneObject* o = c.object.get()) {
            dataSource->ProvideData(o, c.row);
            Measure(o, c.row);
        }
    // New data may have changed heights, and with them which rows fit in the view.
    UpdateCells();
}

void RecycledList::RebuildLayout() {
    // Filling a cell can request a layout through LayoutRebuilder while UpdateCells is running;
    // that pass measures the cell itself.
    if (updating_) return;
    for (Cell& c : cells_)
        if (SceneObject* o = c.object.get()) Measure(o, c.row);
    UpdateCells();
}

void RecycledList::UpdateCells() {
    if (updating_) return;
    RectTransform* content = contentRect();
    if (!content || !prefabSource) return;
    updating_ = true;
    totalCount = std::max(0, totalCount);
    if (static_cast<int>(heights_.size()) != totalCount) heights_.resize(static_cast<size_t>(totalCount), 0.f);

    // The window of content (distance from its top) that the view shows.
    ScrollRect* s = scrollRect();
    const RectTransform* view = s && s->viewport ? s->viewport : gameObject()->rectTransform();
    float viewTop = 0, viewHeight = 0;
    if (view) {
        const Rect c = BoundsIn(view, content);
        const Rect v = view->rect();
        // How far the content's top lies above the view's top, so 130 after scrolling down by 130.
        viewTop = c.yMax() - v.yMax();
        viewHeight = v.height;
    }

    // Cells change row heights as they are filled, so settle in a few passes.
    for (int pass = 0; pass < 4; ++pass) {
        // An empty range to begin with: if no row is in view, the loop over a..b does nothing and
        // all cells are returned.
        int a = totalCount, b = -1;
        float y = 0;
        for (int r = 0; r < totalCount; ++r) {
            const float h = RowHeight(r);
            // Rows that merely touch an edge are left out. With rows of 50, spacing 10, viewTop
            // 130 and viewHeight 100, rows 2 (120..170) and 3 (180..230) are in, and row 4 at 240
            // ends the search.
            if (y + h > viewTop && y < viewTop + viewHeight) {
                a = std::min(a, r);
                b = r;
            }
            if (y >= viewTop + viewHeight) break;
            y += h + spacing;
        }
        // Cells of rows that left the window go back to the provider.
        std::erase_if(cells_, [&](Cell& c) {
            if (c.row >= a && c.row <= b && c.object.get()) return false;
            if (SceneObject* o = c.object.get()) prefabSource->ReturnObject(o);
            return true;
        });
        // Cells were returned before new ones are requested, so the provider can hand the same
        // objects out again. A pass that makes none has measured nothing new, and the window is
        // settled.
        bool made = false;
        for (int r = a; r <= b; ++r) {
            if (CellAt(r)) continue;
            SceneObject* cell = MakeCell(r);
            if (!cell) continue;
            // Inserting before the first higher row keeps cells_ in row order, which first_ and
            // the sibling order below rely on.
            auto at = std::find_if(cells_.begin(), cells_.end(), [r](const Cell& c) { return c.row > r; });
            cells_.insert(at, Cell{r, cell});
            made = true;
        }
        first_ = cells_.empty() ? 0 : cells_.front().row;
        if (!made) break;
    }
    // Placed only now, because a row's top depends on the heights of the rows above, which the
    // passes may have changed.
    for (size_t i = 0; i < cells_.size(); ++i)
        if (SceneObject* o = cells_[i].object.get()) {
            Place(o, cells_[i].row);
            if (o->transform()->GetSiblingIndex() != static_cast<int>(i)) o->transform()->SetSiblingIndex(static_cast<int>(i));
        }
    SetContentHeight();
    updating_ = false;
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    // Starts at rect itself and climbs to the root, so a change inside a cell reaches the list
    // that holds it, and an inner list is rebuilt before an outer one.
    for (Transform* t = rect; t; t = t->parent()) {
        if (SceneObject* o = t->gameObject())
            if (auto* list = o->GetComponent<RecycledList>()) list->RebuildLayout();
    }
}

}  // namespace skymap
