// The in-view tracker: which stars and constellations lie in front of the viewer (at most three
// of each, told through Entry/Exit so their labels come and go), and in the legacy mode with
// narration on, which object near the eyepiece circle's centre can be narrated.
// Works in passes that run only when the view, the field, the mode, the loading state or the
// star list changed. Holds pointers into the sky's lists; owns only its own sets.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "core/Slots.h"
#include "platform/core/math.h"
#include "platform/core/scene.h"
#include "platform/core/task.h"
#include "sky/SkyObjects.h"

namespace skymap {

class PlanetObject;

class LookAtManager : public Singleton<LookAtManager> {
public:
    StarObject* AudioAim_Star = nullptr;
    ConstellationObject* AudioAim_Constellation = nullptr;
    const std::vector<std::unique_ptr<StarObject>>* Stars = nullptr;  // StarManager.Stars itself
    const std::vector<std::unique_ptr<ConstellationObject>>* Constellations = nullptr;
    Vector3 CameraForward{0, 0, 1};
    float fieldOfView = 60;
    Quaternion RootRotation = Quaternion::identity;
    SolarSystemMode solarSystemMode = SolarSystemMode::Legacy;
    Handle<Transform> RootTrans;  // "Stars"
    PlanetObject* nearPlant = nullptr;
    std::vector<StarObject*> CurStars;
    std::vector<ConstellationObject*> CurConstellations;
    Handle<Transform> VoicePos, VoicePos2;  // "Quad/Pos", "Quad/Pos2" under the camera
    float circleMinAngle = 0;

    static constexpr int MaxPerKind = 3;
    static constexpr float StarFovLimit = 50.0f;

    // Takes the camera points, the lists and the mode, then starts the loop.
    void Start();
    void Update() {}

    // True when the view, field, mode, loading state or star list differs from the last pass's,
    // or a pass was asked for.
    bool NeedsPass() const;
    // One pass now. The loop calls it; so do the still picture and the tests.
    void Pass();
    // The next check runs a pass even on a still view.
    void RequestPass() { passRequested_ = true; }
    // The constellation layer was switched off: its labels are gone, so forget them; switching
    // it on again then relabels the constellations in view.
    void ForgetConstellations();

    // For a chart: labels every constellation whose name anchor is on screen and every star with
    // a showable name brighter than magnitudeLimit on screen, and holds them (passes stop until
    // ReleaseChart).
    void LabelEverythingInView(float magnitudeLimit);
    void ReleaseChart() { holding_ = false; RequestPass(); }

    // A star is about to be deleted: it leaves the sets (told Exit if it was labelled).
    void ForgetStar(StarObject* star);

    // Name filter for star labels: stars without a legacy row always; legacy stars only with a
    // Chinese name.
    static bool CanShowNameInDlgStarTips(const StarObject* star);
    static bool ContainsChineseCharacter(std::string_view text);
    // Narration text of a star: its legacy row's, else its new row's, else its description.
    static const std::string& NarrationText(const StarObject& star);

    // Exits for the objects of pre not in cur, then entries for those of cur not in pre. An error
    // of one object's notification is logged and the others are still told.
    template <class T>
    static void ListCompare(const std::vector<T*>& preList, const std::vector<T*>& curList);

    // Cone limits for the current screen: cosines of the half-diagonal and of a third of the
    // half-width around the centre.
    struct ConeLimits {
        float star = 1, constellation = 1;
    };
    static ConeLimits ComputeConeLimits();

    int passCount() const { return passCount_; }

    template <class T>
    static void DropFailed(std::vector<T*>& list);

private:
    Task Loop();
    void StarsInFront(float limit);
    void ConstellationsInFront(float limit);
    void NearestPlanet();
    void OfferNarration();
    void UpdateVoiceUIPos();
    size_t StarListSignature() const;
    void RebuildStarIndex();

    bool passRequested_ = false;
    bool holding_ = false;
    bool lastLoadReady_ = false;
    size_t lastStarSignature_ = 0;
    int passCount_ = 0;
    // The stars packed for the scan, by allowance ascending so a pass stops at the first star the
    // field does not allow; rebuilt when the star list changes.
    struct IndexedStar {
        Vector3 dir;  // unit, in the star field's frame
        float scale;
        StarObject* star;
        bool visible;   // counts in the star field's display mode
        bool showable;  // its name may be shown
    };
    struct Nearest {
        float cosine;
        StarObject* star;
    };
    std::vector<IndexedStar> starIndex_;
    size_t indexSignature_ = size_t(-1);
    int indexMode_ = -1;
    std::vector<Nearest> nearFull_, nearLabel_;
    // Reused per pass.
    std::vector<StarObject*> fullSet_, labelSet_;
    std::vector<ConstellationObject*> constellationSet_;
    std::vector<PlanetObject*> planetsByAngle_;
};

namespace detail {
// The objects whose entry failed in the last comparison (their error logged): they are left out
// of the tracker's set, so the next pass tells them again.
std::vector<const IStarName*>& FailedEntries();
void ReportNotifyError(const char* what);
template <class T>
void Notify(T* o, bool entry) {
    try {
        if (entry)
            o->Entry();
        else
            o->Exit();
    } catch (const std::exception& e) {
        ReportNotifyError(e.what());
        if (entry) FailedEntries().push_back(o);
    } catch (...) {
        ReportNotifyError("unknown error");
        if (entry) FailedEntries().push_back(o);
    }
}
}  // namespace detail

template <class T>
void LookAtManager::DropFailed(std::vector<T*>& list) {
    auto& failed = detail::FailedEntries();
    if (failed.empty()) return;
    std::erase_if(list, [&](const T* o) {
        for (const IStarName* f : failed)
            if (f == o) return true;
        return false;
    });
    failed.clear();
}

template <class T>
void LookAtManager::ListCompare(const std::vector<T*>& preList, const std::vector<T*>& curList) {
    auto contains = [](const std::vector<T*>& list, const T* o) {
        for (const T* x : list)
            if (x == o) return true;
        return false;
    };
    for (size_t i = 0; i < preList.size(); ++i) {
        T* o = preList[i];
        bool seen = false;  // each object once
        for (size_t j = 0; j < i && !seen; ++j) seen = preList[j] == o;
        if (o && !seen && !contains(curList, o)) detail::Notify(o, false);
    }
    for (size_t i = 0; i < curList.size(); ++i) {
        T* o = curList[i];
        bool seen = false;
        for (size_t j = 0; j < i && !seen; ++j) seen = curList[j] == o;
        if (o && !seen && !contains(preList, o)) detail::Notify(o, true);
    }
}

}  // namespace skymap
