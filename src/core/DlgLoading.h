// The loading dialog: icon, name and a progress scrollbar. Nothing in the module shows it; the
// entry still checks its visibility before running the frame driver.
#pragma once

#include "core/DlgBase.h"

namespace skymap {

class Image;
class Text;
class Scrollbar;

class DlgLoading : public DlgBase<DlgLoading> {
public:
    std::string fileName() const override { return "DlgLoading"; }
    void Init() override;
    void SetProgress(float v);

    Image* m_Icon_Image = nullptr;
    Text* m_Name_Text = nullptr;
    Image* m_Scrollbar_Image = nullptr;
    Scrollbar* m_Scrollbar_Scrollbar = nullptr;
    Transform* m_Scrollbar_SlidingArea_Transform = nullptr;
    Image* m_Scrollbar_SlidingArea_Handle_Image = nullptr;
};

// The red-light overlay, shown while the red-light toggle of the main display is on.
class DlgMask : public DlgBase<DlgMask> {
public:
    std::string fileName() const override { return "DlgMask"; }
    void Init() override;

    Image* m_BG_Image = nullptr;
};

}  // namespace skymap
