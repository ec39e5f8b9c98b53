// Places labels so that each reads as its own object's name: the label stands close beside its
// object (above, beside, below or at a corner), nearer to it than to any other labelled object
// and than to any star at least as bright (for labels that name a point: stars and bodies),
// clear of the other labels, of the areas to keep clear (the display's buttons and panels) and
// of the discs (the Sun's and the Moon's). Where no close place is free, a label may stand a
// little farther off with a leader line to its object; otherwise it waits hidden. The brightest
// object is placed first. Given a `screen`, a label takes places wholly on it; only an object
// itself past the edge keeps its label's first place running off with it. Pure geometry, in
// the labels' own plane.
#pragma once

#include <vector>

#include "platform/core/math.h"

namespace skymap {

struct LabelBox {
    Vector2 object;           // its object's point
    float objectRadius = 0;   // how far the object is drawn around its point
    Vector2 size;             // the text's extent
    Vector2 up{0, 1};         // the label's up (it rolls with the device)
    float priority = 0;       // lower is placed first
    int ownDisc = -1;         // the disc of its own object, which never blocks it
    // The label names its object's point (a star, a body): it must read as that point's name.
    // A constellation's name marks a region and only keeps clear.
    bool namesPoint = true;
    float magnitude = 0;      // its object's brightness: the marks at least as bright compete
    bool mayLead = true;      // may stand farther off with a leader line
    bool lastToGo = false;    // the Sun's: may stand off farther still before it waits
    int lastPlace = -1;       // the place it took last time (`place`), tried first
    // Result.
    bool shown = true;
    Vector2 position;         // the label's centre
    bool leader = false;      // a line from leaderFrom (at the object) to leaderTo (the label's edge)
    Vector2 leaderFrom, leaderTo;
    int place = -1;           // which of its places it took (-1: none, or its first running off)
};

struct LabelDisc {
    Vector2 centre;
    float radius = 0;
};

// A star drawn in view, which a label must not seem to name.
struct LabelMark {
    Vector2 point;
    float magnitude = 0;
};

// The clear space between a label and the nearest object that is not its own, beyond the
// space to its own: a name stands at least this much nearer its own object (and the other at
// least twice as far).
inline constexpr float kLabelNearerBy = 6.0f;
// The gap between a label and its object's drawn edge.
inline constexpr float kLabelGap = 6.0f;

void LayOutLabels(std::vector<LabelBox>& boxes, const std::vector<Rect>& keepClear, const std::vector<LabelDisc>& discs,
                  const std::vector<LabelMark>& marks, const Rect* screen = nullptr);

// The distance from a point to a label of that centre, size and up (0 inside it).
float DistanceToLabel(Vector2 point, Vector2 centre, Vector2 size, Vector2 up);

}  // namespace skymap
