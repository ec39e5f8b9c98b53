// The guidance dialog at the bottom centre. It switches the attitude drive and, later, shows
// the arrow and aim mark towards a target.
#pragma once

#include "core/DlgBase.h"

namespace skymap {

class DlgCompass : public DlgBase<DlgCompass> {
public:
    std::string fileName() const override { return "DlgCompass"; }
    Anchor anchor() const override { return {{0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0, 0, 0}, {0, 0}}; }

    // Switches the attitude drive; refuses to switch on without a gyroscope.
    void SetCompassActive(bool active);
    bool GetCompassState() const { return m_compassState; }
    void CloseAim();

    bool m_compassState = false;  // the view follows the device
    bool m_SerchState = false;    // a guidance target is set
    Vector3 aimResultPos{};
    Transform* m_Aim_Transform = nullptr;
};

}  // namespace skymap
