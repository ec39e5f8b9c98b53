// The sky labels layer: a permanent name beside every legacy body, and the names of the stars
// and constellations the in-view tracker reports in front, with the animated drawing of each
// constellation's figure. Labels sit above their object as seen in the sky, stay level with the
// sky when the device rolls, hide while their object is behind the viewer, and never overlap
// one another or the display's buttons: the fainter object's label moves clear or waits.
// Owns the label objects it clones; the bodies, stars and constellations belong to sky/.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/DlgBase.h"
#include "platform/core/scene.h"
#include "labels/LabelLayout.h"
#include "platform/core/task.h"

namespace skymap {

class Text;
class Image;
class StarObject;
class ConstellationObject;

class DlgStarTips : public DlgBase<DlgStarTips> {
public:
    std::string fileName() const override { return "DlgStarTips"; }
    Anchor anchor() const override { return Anchor::FillCanvas(); }

    static constexpr float LabelHeight = 90.0f;
    static constexpr float LeaderWidth = 2.0f;  // the line to a label standing off its object
    static constexpr int ConstellationFontSize = 25;
    static constexpr float LineAnimationSeconds = 0.5f;
    static const Color ConstellationColor;  // "#637581ff"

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
    // Off hides every constellation label and figure at once, and the tracker forgets them so
    // switching on again relabels those in view.
    void SetConstellationActive(bool isActive);
    void SetStarActive(bool isActive);
    // A permanent label for a body: its Chinese name at font size 35.
    void AddStar(Transform* body, const std::string& name);
    void Update();

    // Label tasks of stars and constellations.
    Task AddStarName(StarObject* star);
    void RemoveStarName(StarObject* star);
    Task AddConstellation(ConstellationObject* co);
    void RemoveConstellation(ConstellationObject* co);
    void ForceHideConstellationLines();

    // Places `ui` uiHeight interface units above obj as seen on screen, rolled with the view;
    // deactivates it while obj is behind the viewer or off the conversion.
    static void SetTipsPosition(Transform* obj, Transform* ui, float uiHeight);

    // The live star and constellation labels, in the order they were made.
    struct LiveLabel {
        StarObject* star = nullptr;
        ConstellationObject* constellation = nullptr;
        Handle<Transform> label;
        unsigned serial = 0;
    };
    const std::vector<LiveLabel>& StarLabels() const { return m_starLabels; }
    const std::vector<LiveLabel>& ConstellationLabels() const { return m_constellationLabels; }

    // Lays every label out beside its own object (LabelLayout): clear of one another, of the
    // Sun's and Moon's discs and of the display's buttons, nearer its own object than any other
    // labelled one or any star as bright, brightest object first; a label with no such place
    // stands off with a leader line or waits hidden.
    void ResolveOverlaps();
    // A star's apparent magnitude: its catalogue row's, else (a user star) from its label size.
    static float StarMagnitude(const StarObject& star);

    void Init() override;

private:
    void ApplyVisibilityState();
    Task SetConstellationLineEntry(ConstellationObject* co, CancellationToken token);
    void SetConstellationLineExit(ConstellationObject* co);
    static void SetLabelColor(ConstellationObject& co, const Color& c);
    SceneObject* CloneLabel(Transform* parent, int fontSize, const std::string& text);
    void Forget(std::vector<LiveLabel>& list, unsigned serial);

    struct Placed {
        Handle<Transform> label;
        Vector2 base;  // where SetTipsPosition last put it
        int frame = 0;
        bool shown = false;  // placement found it in front and on the conversion
        int place = -1;      // the layout's place for it last time
    };
    void RecordBase(Transform* label);
    std::vector<LiveLabel> m_starLabels, m_constellationLabels;
    std::vector<Placed> m_bases;
    // Reused by ResolveOverlaps.
    std::vector<LabelBox> m_boxes;
    std::vector<Transform*> m_boxLabels;
    std::vector<size_t> m_boxBases;  // each box's entry in m_bases
    std::vector<Rect> m_keepClear;
    std::vector<LabelDisc> m_discs;
    std::vector<Transform*> m_discBodies;
    std::vector<Transform*> m_walk;
    int m_keepClearFrame = -1;
    // The stars drawn on screen down to a magnitude, gathered once a frame (DlgStarTipsLayout.cpp).
    const std::vector<LabelMark>& StarMarks(float faintest);
    std::vector<LabelMark> m_marks;
    int m_marksFrame = -1;
    Quaternion m_marksView;
    float m_marksField = 0, m_marksFaintest = 0;
    Vector2 m_marksScreen;
    struct StarByMagnitude {
        const StarObject* star;
        float magnitude;
    };
    std::vector<StarByMagnitude> m_byMagnitude;  // StarManager's stars, brightest first
    const StarObject* m_magnitudesLast = nullptr;
    Handle<SceneObject> m_worldDir;  // the horizon's direction letters, looked up once
    unsigned m_nextSerial = 1;
};

}  // namespace skymap
