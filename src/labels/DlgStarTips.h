// The sky labels layer: a permanent name beside every legacy body, placed every frame so it sits
// above its object as seen in the sky, level with the sky when the device rolls, and hidden
// while the object is behind the viewer. The star and constellation labels join it later.
// Owns the label objects it clones; the bodies' transforms belong to SunSystemManager.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/DlgBase.h"
#include "platform/core/scene.h"

namespace skymap {

class Text;
class Image;

class DlgStarTips : public DlgBase<DlgStarTips> {
public:
    std::string fileName() const override { return "DlgStarTips"; }
    Anchor anchor() const override { return Anchor::FillCanvas(); }

    // Templates and the wanted visibility.
    Transform* prefab = nullptr;  // "Prefab", with the text child "Tips"
    Transform* sign = nullptr;    // "Sign", with the image child "Image"
    bool m_requestedVisible = false;
    bool m_hiddenByObserve = false;
    // The permanent body labels: (body, label).
    std::vector<std::pair<Handle<Transform>, Handle<Transform>>> Binding;

    // Bound elements.
    Transform* m_Prefab_Transform = nullptr;
    Transform* m_StarParent_Transform = nullptr;
    Transform* m_Sign_Transform = nullptr;
    Transform* m_ConstellationParent_Transform = nullptr;
    Transform* m_Prefab_Tips_Transform = nullptr;
    Text* m_Prefab_Tips_Text = nullptr;
    Transform* m_Sign_Image_Transform = nullptr;
    Image* m_Sign_Image_Image = nullptr;

    void SetVisible(bool bIsVisible) override;
    void SetObserveTemporaryHidden(bool hidden);
    void SetConstellationActive(bool isActive);
    void SetStarActive(bool isActive);
    // A permanent label for a body: its Chinese name at font size 35.
    void AddStar(Transform* body, const std::string& name);
    void Update();

    // Places `ui` uiHeight interface units above obj as seen on screen, rolled with the view;
    // deactivates it while obj is behind the viewer or off the conversion.
    static void SetTipsPosition(Transform* obj, Transform* ui, float uiHeight);

    void Init() override;

private:
    void ApplyVisibilityState();
};

}  // namespace skymap
