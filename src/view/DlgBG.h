// The background behind the interface: its image "BG" takes the pointer events that fall on
// the sky, tells view control whether the pointer is over the sky, and passes sky taps on.
#pragma once

#include <functional>
#include <vector>

#include "core/DlgBase.h"

namespace skymap {

struct PointerEventData;

class DlgBG : public DlgBase<DlgBG> {
public:
    using PointerDelegate = std::function<void(PointerEventData&)>;

    std::string fileName() const override { return "DlgBG"; }
    Anchor anchor() const override { return Anchor::FillCanvas(); }
    Transform* GetCanvas() override;  // the camera canvas "Canvas_Cam" when the scene has one
    void Init() override;
    void Init2() override;

    void AddClickEventListener(PointerDelegate pointerDelegate);
    void HideBlackBg();  // end of start-up: raises the global load-ready flag

    bool PointerState = false;  // the pointer is over the sky
    Transform* m_BG_Transform = nullptr;
    Transform* m_CamImage_Transform = nullptr;
    Transform* m_Start_Transform = nullptr;

private:
    std::vector<PointerDelegate> m_pendingClickListeners;  // added before the layout existed
};

}  // namespace skymap
