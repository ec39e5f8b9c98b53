#include "core/DlgLoading.h"

#include "platform/core/math.h"
#include "platform/ui/ui.h"

namespace skymap {

void DlgLoading::Init() {
    m_Icon_Image = ChildComponent<Image>("Icon");
    m_Name_Text = ChildComponent<Text>("Name");
    m_Scrollbar_Image = ChildComponent<Image>("Scrollbar");
    m_Scrollbar_Scrollbar = ChildComponent<Scrollbar>("Scrollbar");
    m_Scrollbar_SlidingArea_Transform = Child("Scrollbar/SlidingArea");
    m_Scrollbar_SlidingArea_Handle_Image = ChildComponent<Image>("Scrollbar/SlidingArea/Handle");
}

void DlgLoading::SetProgress(float v) {
    if (m_Scrollbar_Scrollbar) m_Scrollbar_Scrollbar->SetSize(v);
}

void DlgMask::Init() { m_BG_Image = ChildComponent<Image>("BG"); }

}  // namespace skymap
