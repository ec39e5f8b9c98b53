// Keeps labels from covering one another: the brightest object's label stays where it was
// placed, each fainter one takes the first free place of a few near its object (further up,
// below, to either side) or waits hidden. Areas to keep clear (the display's buttons) and discs
// (the Sun's and the Moon's) block places too. Given a `screen`, a label takes places wholly on it,
// or waits; only an object past the edge keeps its label's own place running off with it. Pure
// geometry, in the labels' own plane.
#pragma once

#include <vector>

#include "platform/core/math.h"

namespace skymap {

struct LabelBox {
    Vector2 base;           // centre where placement put it
    Vector2 size;           // the text's extent
    Vector2 up{0, 1};       // the label's up (it rolls with the device)
    float priority = 0;     // lower keeps its place first
    int ownDisc = -1;       // the disc of its own object, which never blocks it
    float belowShift = 0;   // from above the object to below it: twice the label's height above it
    // Result.
    bool shown = true;
    Vector2 position;
};

struct LabelDisc {
    Vector2 centre;
    float radius = 0;
};

void LayOutLabels(std::vector<LabelBox>& boxes, const std::vector<Rect>& keepClear, const std::vector<LabelDisc>& discs,
                  const Rect* screen = nullptr);

}  // namespace skymap
