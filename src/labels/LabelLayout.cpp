#include "labels/LabelLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace skymap {

namespace {

// A label as placed: centre, half extent, and its own axes.
struct Oriented {
    Vector2 centre, half, right, up;
};

Oriented Make(Vector2 centre, Vector2 size, Vector2 up) {
    return {centre, size * 0.5f, Vector2(up.y, -up.x), up};
}

struct Box {
    Vector2 min, max;
};

Box Bounds(const Oriented& o) {
    const float hx = std::fabs(o.right.x) * o.half.x + std::fabs(o.up.x) * o.half.y;
    const float hy = std::fabs(o.right.y) * o.half.x + std::fabs(o.up.y) * o.half.y;
    return {Vector2(o.centre.x - hx, o.centre.y - hy), Vector2(o.centre.x + hx, o.centre.y + hy)};
}

float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }

// Half the extent of o along the unit axis a.
float Reach(const Oriented& o, Vector2 a) {
    return std::fabs(Dot(o.right, a)) * o.half.x + std::fabs(Dot(o.up, a)) * o.half.y;
}

// Separating axes of two oriented rectangles.
bool Overlap(const Oriented& a, const Oriented& b) {
    const Vector2 d = b.centre - a.centre;
    for (const Vector2& axis : {a.right, a.up, b.right, b.up})
        if (std::fabs(Dot(d, axis)) >= Reach(a, axis) + Reach(b, axis)) return false;
    return true;
}

bool Overlap(const Box& a, const Box& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

bool Overlap(const Oriented& o, const LabelDisc& d) { return DistanceToLabel(d.centre, o.centre, o.half * 2, o.up) < d.radius; }

float DistanceToSegment(Vector2 p, Vector2 a, Vector2 b) {
    const Vector2 ab = b - a;
    const float len2 = Dot(ab, ab);
    const float t = len2 > 0 ? std::clamp(Dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return (p - (a + ab * t)).magnitude();
}

// The point of o nearest p.
Vector2 NearestPoint(const Oriented& o, Vector2 p) {
    const Vector2 d = p - o.centre;
    const float x = std::clamp(Dot(d, o.right), -o.half.x, o.half.x);
    const float y = std::clamp(Dot(d, o.up), -o.half.y, o.half.y);
    return o.centre + o.right * x + o.up * y;
}

}  // namespace

float DistanceToLabel(Vector2 point, Vector2 centre, Vector2 size, Vector2 up) {
    const Vector2 u = up.sqrMagnitude() > 0 ? up.normalized() : Vector2(0, 1);
    const Vector2 r(u.y, -u.x);
    const Vector2 d = point - centre;
    const float x = std::max(std::fabs(Dot(d, r)) - size.x * 0.5f, 0.0f);
    const float y = std::max(std::fabs(Dot(d, u)) - size.y * 0.5f, 0.0f);
    return std::sqrt(x * x + y * y);
}

void LayOutLabels(std::vector<LabelBox>& boxes, const std::vector<Rect>& keepClear, const std::vector<LabelDisc>& discs,
                  const std::vector<LabelMark>& marks, const Rect* screen) {
    // Reused between calls: the layout runs every frame.
    static thread_local std::vector<size_t> order;
    static thread_local std::vector<Oriented> taken;
    struct Rival {
        Vector2 point;
        float radius;  // a disc (the Sun's, the Moon's) is near by its edge
    };
    static thread_local std::vector<Rival> rivals;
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
        const Vector2 o = l.object;
        const float hw = l.size.x * 0.5f, hh = l.size.y * 0.5f;

        // What this label must not seem to name: every other labelled object, and the stars drawn
        // at least as bright as its own object (its own star among the marks excepted).
        // Only those within reach of its farthest place can matter.
        const float farthest = l.objectRadius + kLabelGap + std::max(l.size.y, 20.0f) * (l.lastToGo ? 9.0f : 3.0f) +
                               l.size.x + l.size.y + 4 * kLabelNearerBy;
        const float reach2 = farthest * farthest;
        auto rival = [&](Vector2 p) {
            const float d2 = (p - o).sqrMagnitude();
            return d2 > 0.25f && d2 < reach2;
        };
        rivals.clear();
        for (size_t k = 0; k < boxes.size(); ++k) {
            const LabelBox& other = boxes[k];
            if (k == i || !other.namesPoint) continue;
            // An object inside another's disc can only be named across it: that disc counts by its centre.
            float radius = other.ownDisc >= 0 ? other.objectRadius : 0.0f;
            if ((other.object - o).magnitude() < radius) radius = 0;
            if (rival(other.object) || (radius > 0 && (other.object - o).magnitude() < farthest + radius))
                rivals.push_back({other.object, radius});
        }
        for (const LabelMark& m : marks)
            if (m.magnitude <= l.magnitude && rival(m.point)) rivals.push_back({m.point, 0.0f});
        auto away = [&](const Rival& r, const Oriented& b) {
            return DistanceToLabel(r.point, b.centre, l.size, up) - r.radius;
        };

        auto fits = [&](const Oriented& b, bool needScreen) {
            if (needScreen && screen) {
                const Box a = Bounds(b);
                if (a.min.x < screen->x || a.min.y < screen->y || a.max.x > screen->xMax() || a.max.y > screen->yMax())
                    return false;
            }
            for (const Oriented& t : taken)
                if (Overlap(b, t)) return false;
            const Box a = Bounds(b);
            for (const Rect& r : keepClear)
                if (Overlap(a, Box{Vector2(r.x, r.y), Vector2(r.xMax(), r.yMax())})) return false;
            for (size_t d = 0; d < discs.size(); ++d)
                if (int(d) != l.ownDisc && Overlap(b, discs[d])) return false;
            return true;
        };
        // Close beside its object: nearer to it, by a clear margin (6, and twice as far),
        // than to anything it could be taken to name. A region's name only keeps off the points.
        auto reads = [&](const Oriented& b) {
            // A disc (the Sun's, the Moon's) is near its label by its edge, not its centre.
            const float own = !l.namesPoint  ? 0.0f
                              : l.ownDisc >= 0 ? std::max(DistanceToLabel(o, b.centre, l.size, up) - l.objectRadius, 0.0f)
                                               : DistanceToLabel(o, b.centre, l.size, up);
            const float clear = std::max(own + kLabelNearerBy, own * 2.0f);
            for (const Rival& r : rivals)
                if (away(r, b) < clear) return false;
            return true;
        };
        // Farther off with a line: the line passes no other label, no button and no rival point,
        // and no rival crowds the label itself.
        auto leads = [&](const Oriented& b, Vector2& from, Vector2& to) {
            to = NearestPoint(b, o);
            const Vector2 along = to - o;
            const float len = along.magnitude();
            if (len <= l.objectRadius + kLabelGap) return false;
            from = o + along * ((l.objectRadius + 2.0f) / len);
            const Vector2 mid = (from + to) * 0.5f;
            const Oriented line{mid, Vector2((to - from).magnitude() * 0.5f, 1.0f), along / len,
                                Vector2(-along.y / len, along.x / len)};
            for (const Oriented& t : taken)
                if (Overlap(line, t)) return false;
            // Nor under a button, unless its object itself is there.
            for (const Rect& r : keepClear) {
                if (r.Contains(o)) continue;
                const Oriented area{Vector2(r.x + r.width * 0.5f, r.y + r.height * 0.5f),
                                    Vector2(r.width * 0.5f, r.height * 0.5f), Vector2(1, 0), Vector2(0, 1)};
                if (Overlap(line, area)) return false;
            }
            for (const Rival& r : rivals) {
                // Well clear of a rival, but one right beside its own object is passed as near
                // as the line's start must be.
                const float beside = std::max((r.point - o).magnitude() - r.radius, 0.0f);
                if (DistanceToSegment(r.point, from, to) - r.radius < std::min(2 * kLabelNearerBy, 0.5f * beside))
                    return false;
                if (away(r, b) < 2 * kLabelNearerBy) return false;
            }
            return true;
        };

        const bool objectOnScreen = !screen || (o.x >= screen->x && o.x <= screen->xMax() && o.y >= screen->y &&
                                                o.y <= screen->yMax());
        l.shown = false;
        l.leader = false;
        l.place = -1;
        // Place k: 0..7 close beside the object (above, beside, below, then the four corners);
        // from 8 on, eight to a ring, farther off with a leader line, the rings growing by a
        // label's height; a region's name first at its own point.
        const float g = l.objectRadius + kLabelGap;
        const float step = std::max(2 * hh, 20.0f);
        static constexpr float kRings[] = {1.0f, 2.0f, 3.0f, 4.5f, 6.5f, 9.0f};
        const int shortRings = 3;  // a leader line stays short, but for the last to go
        const int places = !l.namesPoint ? 9 : !(l.mayLead && objectOnScreen) ? 8
                                           : 8 + 8 * (l.lastToGo ? int(std::size(kRings)) : shortRings);
        auto centre = [&](int k) {
            if (!l.namesPoint) {
                if (k == 0) return o;
                --k;
            }
            const float d = k < 8 ? g : g + step * kRings[(k - 8) / 8];
            const float dc = d * 0.7071f;
            switch (k % 8) {
                case 0: return o + up * (d + hh);
                case 1: return o + right * (d + hw);
                case 2: return o - up * (d + hh);
                case 3: return o - right * (d + hw);
                case 4: return o + right * (dc + hw) + up * (dc + hh);
                case 5: return o - right * (dc + hw) + up * (dc + hh);
                case 6: return o + right * (dc + hw) - up * (dc + hh);
                default: return o - right * (dc + hw) - up * (dc + hh);
            }
        };
        auto tryPlace = [&](int k) {
            const Oriented b = Make(centre(k), l.size, up);
            if (!fits(b, true)) return false;
            const bool lead = l.namesPoint && k >= 8;
            Vector2 from, to;
            if (lead ? !leads(b, from, to) : !reads(b)) return false;
            l.shown = true;
            l.position = b.centre;
            l.place = k;
            l.leader = lead;
            l.leaderFrom = from;
            l.leaderTo = to;
            taken.push_back(b);
            return true;
        };
        // A close place it had keeps it while it still serves, so names do not hop as the view
        // moves; a name standing off comes back close as soon as it can.
        const int closePlaces = l.namesPoint ? 8 : 9;
        if (l.lastPlace < 0 || l.lastPlace >= std::min(places, closePlaces) || !tryPlace(l.lastPlace))
            for (int k = 0; k < places && !tryPlace(k); ++k) {
            }
        // An object past the edge keeps its first place running off with it, if nothing else is there.
        const Vector2 first = centre(0);
        if (!l.shown && !objectOnScreen) {
            const Oriented b = Make(first, l.size, up);
            if (fits(b, false) && reads(b)) {
                l.shown = true;
                l.position = first;
                taken.push_back(b);
            }
        }
        if (!l.shown) l.position = first;
    }
}

}  // namespace skymap
