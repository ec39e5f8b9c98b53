// The main head-up display: a full-screen dialog over the sky. This holds its life cycle, the
// host buttons, the frame-rate read-out and the outputs the view control drives; the search,
// side menu, toggles, guides and panels are filled in by their own files.
#pragma once

#include <vector>

#include "core/DlgBase.h"
#include "platform/core/task.h"

namespace skymap {

class Button;
class MeshRenderer;
class TextMesh;
class Text;

class DlgMenu_landscape : public DlgBase<DlgMenu_landscape> {
public:
    std::string fileName() const override { return "DlgMenu_landscape"; }
    Anchor anchor() const override { return Anchor::FillCanvas(); }
    void Init() override;
    void Init2() override;

    // Host calls.
    void onInit();
    void OnHomeClick();
    void OnClickFS();
    void OnClickEE();
    void OnClickXJ();
    void OnEscape() { OnHomeClick(); }
    void GetFovData();

    // The attitude mode: the view follows the device (DlgCompass's switch); switching it off
    // hands the view back to the hands where it stands.
    void SetGyroState(bool active, bool ensureFront);
    bool IsGyroActive = false;

    void ShowFPS();
    void SetMilkywayAlpha(float alpha);
    void InitDirText();
    void SetNorthSouthEastWestTextSize(float size);

    Button* m_Home_Button = nullptr;
    Button* m_EE_Button = nullptr;
    Button* m_XJ_Button = nullptr;
    Button* m_Mirror_Button = nullptr;
    Transform* m_FPS_Transform = nullptr;
    SceneObject* m_CLineOjbect = nullptr;
    SceneObject* m_nebulaParent = nullptr;
    // The Milky Way ("Galaxy" under "Stars") and its first mesh renderer, bound once at set-up.
    Handle<SceneObject> m_Galaxy;
    Handle<MeshRenderer> m_GalaxyRenderer;
    std::vector<TextMesh*> m_listDirText;

private:
    Task ShowFPSAsync();
    bool m_fpsRequested = false;
};

// Frame-rate read-out: a smoothed frame time shown twice a second.
class FPSDisplay : public Behaviour {
public:
    Text* fpsText = nullptr;
    float deltaTime = 0.0f;
    float updateInterval = 0.5f;
    float timer = 0.0f;
    void Update() override;
    SKYMAP_CLONEABLE(FPSDisplay)
};

}  // namespace skymap
