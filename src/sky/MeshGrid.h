// The coordinate grid just inside the celestial sphere: a meridian every degree of azimuth and a
// parallel every degree of altitude, in four density levels that appear as the view narrows.
// Upright it is the horizontal grid; turned onto the earth's axis, the equatorial grid.
// Owns "grid_root", its four level objects and the 540 lines; the lines are built once.
#pragma once

#include <vector>

#include "core/Singleton.h"
#include "platform/core/datetime.h"
#include "platform/core/math.h"

namespace skymap {

class LineRenderer;
class SceneObject;

enum class GridStatus : int { EquatorialCoordinate = 0, HorizonCoordinate = 1, Hide = 2 };

class MeshGrid : public Singleton<MeshGrid> {
public:
    LineRenderer* line = nullptr;  // the template "Models/GridLine"
    SceneObject* root = nullptr;
    SceneObject* lv1 = nullptr;
    SceneObject* lv2 = nullptr;
    SceneObject* lv3 = nullptr;
    SceneObject* lv4 = nullptr;
    bool GridActive = true;
    std::vector<LineRenderer*> lineRenderers;
    float curView = 0;
    bool initFinish = false;
    float m_latitude = 0, m_longitude = 0;
    DateTime m_time{};
    Quaternion m_equatorialCoordinateUp = Quaternion::identity;

    void Start();
    void Update();
    void SetStatus(GridStatus status);
    GridStatus status() const { return status_; }
    // Widths and levels for field of view v; nothing when v is within 0.1 of the last one.
    void RefreshByView(float v);

    // 1 for multiples of 20, 2 for 10, 3 for 5, else 4 (negative values by their remainder).
    static int LevelOf(int degrees);
    // The grid point of azimuth a and altitude h (degrees) at radius r.
    static Vector3 GridPoint(float a, float h, float r);

private:
    SceneObject* LevelObject(int degrees) const;
    GridStatus status_ = GridStatus::Hide;
};

}  // namespace skymap
