#include "labels/LabelLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace skymap {

namespace {

struct Box {
    Vector2 min, max;
};

// The screen-aligned bounds of a label turned so that its up is `up`.
Box Bounds(Vector2 centre, Vector2 size, Vector2 up) {
    const Vector2 right(up.y, -up.x);
    const float hx = std::fabs(right.x) * size.x * 0.5f + std::fabs(up.x) * size.y * 0.5f;
    const float hy = std::fabs(right.y) * size.x * 0.5f + std::fabs(up.y) * size.y * 0.5f;
    return {Vector2(centre.x - hx, centre.y - hy), Vector2(centre.x + hx, centre.y + hy)};
}

bool Overlap(const Box& a, const Box& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

bool Overlap(const Box& a, const LabelDisc& d) {
    const float cx = std::clamp(d.centre.x, a.min.x, a.max.x);
    const float cy = std::clamp(d.centre.y, a.min.y, a.max.y);
    const float dx = d.centre.x - cx, dy = d.centre.y - cy;
    return dx * dx + dy * dy < d.radius * d.radius;
}

}  // namespace

void LayOutLabels(std::vector<LabelBox>& boxes, const std::vector<Rect>& keepClear, const std::vector<LabelDisc>& discs,
                  const Rect* screen) {
    // Reused between calls: the layout runs every frame.
    static thread_local std::vector<size_t> order;
    static thread_local std::vector<Box> taken;
    order.resize(boxes.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // A stable insertion sort: a handful of labels, and no scratch buffer (std::stable_sort's).
    for (size_t i = 1; i < order.size(); ++i)
        for (size_t j = i; j > 0 && boxes[order[j]].priority < boxes[order[j - 1]].priority; --j)
            std::swap(order[j], order[j - 1]);
    taken.clear();
    for (size_t i : order) {
        LabelBox& l = boxes[i];
        const Vector2 up = l.up.sqrMagnitude() > 0 ? l.up.normalized() : Vector2(0, 1);
        const Vector2 right(up.y, -up.x);
        // Near its own object first, so a moved label still reads as that object's: above it (as
        // placed), beside it right and left, below it, then one and two lines higher.
        const float h = l.size.y * 1.1f;
        const Vector2 object = l.base - up * (l.belowShift * 0.5f);
        const float side = l.size.x * 0.5f + 16.0f;
        const Vector2 places[] = {l.base,
                                  object + right * side,
                                  object - right * side,
                                  l.base - up * l.belowShift,
                                  l.base + up * h,
                                  l.base + up * (2 * h)};
        l.shown = false;
        // A free place wholly on the screen first (a name past the edge reads as nothing); only an
        // object itself past the edge may keep its label's own place running off with it.
        const bool objectOnScreen = screen && object.x >= screen->x && object.x <= screen->xMax() &&
                                    object.y >= screen->y && object.y <= screen->yMax();
        for (int pass = 0; pass < 2 && !l.shown; ++pass) {
            for (const Vector2& p : places) {
                if (pass == 1 && (&p != &places[0] || objectOnScreen)) break;
                const Box b = Bounds(p, l.size, up);
                if (pass == 0 && screen &&
                    (b.min.x < screen->x || b.min.y < screen->y || b.max.x > screen->xMax() || b.max.y > screen->yMax()))
                    continue;
                bool free = std::none_of(taken.begin(), taken.end(), [&](const Box& t) { return Overlap(b, t); });
                for (const Rect& r : keepClear)
                    if (free && Overlap(b, Box{Vector2(r.x, r.y), Vector2(r.xMax(), r.yMax())})) free = false;
                for (size_t d = 0; free && d < discs.size(); ++d)
                    if (int(d) != l.ownDisc && Overlap(b, discs[d])) free = false;
                if (!free) continue;
                l.shown = true;
                l.position = p;
                taken.push_back(b);
                break;
            }
        }
        if (!l.shown) l.position = l.base;
    }
}

}  // namespace skymap
