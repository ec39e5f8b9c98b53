/*
 * Follows the camera and decides which stars, constellations and planets count as being in front
 * of the viewer. Start takes the lists and begins Loop, which waits until NeedsPass finds a change
 * and then runs one Pass. A pass first records the state it is about to serve, then derives cone
 * limits and the narration angle, and only then filters stars and constellations. Each new set
 * goes to ListCompare with the previous one before replacing it. Narration comes last because it
 * chooses among the aims those steps leave behind. The sets hold plain pointers to objects owned
 * elsewhere, so a star being removed must pass through ForgetStar.
 */
#include "labels/LookAtManager.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/AppEntry.h"
#include "core/Global.h"
#include "labels/LabelsLinks.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "sky/ConstellationLine.h"
#include "sky/PlanetObject.h"
#include "sky/StarManager.h"
#include "sky/SunSystemManager.h"

namespace skymap {

SKYMAP_SLOT(Slot::LookAtManager_Start, [] { LookAtManager::singleton().Start(); });
SKYMAP_SLOT(Slot::LookAtManager_Update, [] { LookAtManager::singleton().Update(); });

namespace {
// The lambda runs during static initialisation for its side effect, installing the handler; the
// bool merely gives it somewhere to run. Without the handler, a removed star would stay in the
// lists here as a dangling pointer.
[[maybe_unused]] const bool kRemovalLinked = [] {
    StarObject::RemovedHandler = [](StarObject& s) {
        if (LookAtManager::Exists()) LookAtManager::singleton().ForgetStar(&s);
    };
    return true;
}();
}  // namespace

namespace detail {
std::vector<const IStarName*>& FailedEntries() {
    static std::vector<const IStarName*> failed;
    return failed;
}
void ReportNotifyError(const char* what) { Log::Error(std::string("LookAtManager: a label failed: ") + what); }
}  // namespace detail

namespace {

bool EntryAlive() { return AppEntry::Instance != nullptr; }

// Keeps the MaxPerKind objects of smallest tempAngle, ascending; an equal angle goes after the
// ones already kept, so ties keep list order.
template <class T>
void KeepNearest(std::vector<T*>& kept, T* o) {
    constexpr size_t cap = LookAtManager::MaxPerKind;
    if (kept.size() == cap) {
        // Strictly smaller is required, so an equal angle cannot push out one already kept. With
        // room for three and 2, 5, 9 kept, an object at 4 replaces the 9 and then swaps past the
        // 5, giving 2, 4, 5.
        if (!(o->tempAngle < kept.back()->tempAngle)) return;
        kept.back() = o;
    } else {
        kept.push_back(o);
    }
    for (size_t i = kept.size() - 1; i > 0 && o->tempAngle < kept[i - 1]->tempAngle; --i) std::swap(kept[i], kept[i - 1]);
}

// dot(normalised p, f) > limit with f a unit vector, without a square root when the limit is
// not negative (the usual case: the cone is narrower than a half sphere).
inline bool InCone(const Vector3& p, const Vector3& f, float limit) {
    const float d = p.x * f.x + p.y * f.y + p.z * f.z;
    // Squaring loses the sign, so d > 0 must be tested separately or points directly behind would
    // pass. With p = (3, 0, 4), f = (0, 0, 1) and limit 0.5, d is 4 and 16 > 0.25 * 25 = 6.25, so
    // p is inside. A zero p is never inside.
    if (limit >= 0.0f) return d > 0.0f && d * d > limit * limit * p.sqrMagnitude();
    return d > limit * p.magnitude();
}

}  // namespace

// ---- start and loop ----------------------------------------------------------------------------

void LookAtManager::Start() {
    if (Camera* camera = Global::GetCamera()) {
        VoicePos = camera->transform()->Find("Quad/Pos");
        VoicePos2 = camera->transform()->Find("Quad/Pos2");
    }
    if (Transform* root = Global::GetCameraRoot()) CameraForward = root->forward();
    // Must be set before StarListSignature is called below, which gives 0 while there is no list.
    Stars = &StarManager::singleton().Stars;
    Constellations = &ConstellationLine::singleton().Stars;
    if (SceneObject* stars = Scene::Current().Find("Stars")) RootTrans = stars->transform();
    solarSystemMode = Global::GetSolarSystemMode();
    lastLoadReady_ = Global::LoadReady;
    lastStarSignature_ = StarListSignature();
    Loop().Forget();
}

// Runs at most one pass per frame, since every round ends by waiting for the next one. AppEntry is
// checked again after the wait because the application may have gone away meanwhile. Pass records
// what it has seen before doing its work, so a pass that throws is not repeated until something
// changes again.
Task LookAtManager::Loop() {
    co_await NextFrame();
    while (EntryAlive()) {
        co_await WaitUntil([this] { return NeedsPass(); });
        if (!EntryAlive()) break;
        // A failing pass is logged and skipped; the tracker goes on with the next change.
        try {
            Pass();
        } catch (const std::exception& e) {
            Log::Error(std::string("LookAtManager: pass skipped: ") + e.what());
        } catch (...) {
            Log::Error("LookAtManager: pass skipped");
        }
        co_await NextFrame();
    }
}

// Packs what the scan needs from each star into one array: unit direction, scale, pointer and
// flags. These are taken once, so a star altered in place is seen with its old values until the
// next rebuild. Sorting by ascending scale is what allows StarsInFront to stop at the first star
// that fails its field-of-view test.
void LookAtManager::RebuildStarIndex() {
    indexSignature_ = StarListSignature();
    starIndex_.clear();
    if (!Stars) return;
    starIndex_.reserve(Stars->size());
    indexMode_ = -2;  // visibility flags are filled by the next pass
    for (const auto& owned : *Stars)
        if (owned)
            starIndex_.push_back({owned->pos.normalized(), owned->scale, owned.get(), true, CanShowNameInDlgStarTips(owned.get())});
    std::stable_sort(starIndex_.begin(), starIndex_.end(),
                     [](const IndexedStar& a, const IndexedStar& b) { return a.scale < b.scale; });
}

size_t LookAtManager::StarListSignature() const {
    // A missing list and an empty one both give 0. The product is formed before the exclusive or,
    // so three stars give 93 combined with the last star's address.
    if (!Stars || Stars->empty()) return 0;
    // Size and the last star: adding or removing user stars changes one or the other.
    return Stars->size() * 31u ^ reinterpret_cast<size_t>(Stars->back().get());
}

bool LookAtManager::NeedsPass() const {
    // Holding outranks everything, even an explicit request, so a set made by
    // LabelEverythingInView stays until holding ends.
    if (holding_) return false;
    if (passRequested_) return true;
    Transform* root = Global::GetCameraRoot();
    Camera* camera = Global::GetCamera();
    // The direction is compared with that of the last pass, not the last frame, so a slow drift
    // adds up until it triggers one. For unit vectors, a squared difference of 1e-10 is a turn of
    // about 0.00001 radians, or 0.0006 degrees.
    if (root && (root->forward() - CameraForward).sqrMagnitude() >= 1e-10f) return true;
    if (camera && camera->fieldOfView != fieldOfView) return true;
    if (Global::GetSolarSystemMode() != solarSystemMode) return true;
    if (Global::LoadReady != lastLoadReady_) return true;
    return StarListSignature() != lastStarSignature_;
}

// ---- pass --------------------------------------------------------------------------------------

LookAtManager::ConeLimits LookAtManager::ComputeConeLimits() {
    // Limits are cosines, so a wider cone has a smaller limit and an object is inside when its
    // cosine is greater. The star cone reaches the screen's corner and thus encloses the whole
    // picture, with some sky beyond its edges. The constellation cone is narrower: on a screen
    // 1200 pixels wide it runs from the centre at 600 to x = 200, two thirds of the way to the
    // side.
    ConeLimits limits;
    Camera* camera = Global::GetCamera();
    if (!camera) return limits;
    const float depth = Global::SphereRadius + Global::CameraDistance;
    const int w = camera->pixelWidth(), h = camera->pixelHeight();
    const Vector3 centre = camera->ScreenToWorldPoint(Vector3(float(w / 2), float(h / 2), depth)).normalized();
    const Vector3 corner = camera->ScreenToWorldPoint(Vector3(0, 0, depth)).normalized();
    const Vector3 sixth = camera->ScreenToWorldPoint(Vector3(float(w) / 6.0f, float(h / 2), depth)).normalized();
    limits.star = Vector3::Dot(centre, corner);
    limits.constellation = Vector3::Dot(centre, sixth);
    return limits;
}

void LookAtManager::Pass() {
    Transform* root = Global::GetCameraRoot();
    Camera* camera = Global::GetCamera();
    passRequested_ = false;
    lastLoadReady_ = Global::LoadReady;
    lastStarSignature_ = StarListSignature();
    solarSystemMode = Global::GetSolarSystemMode();
    if (!root || !camera) return;
    ++passCount_;
    CameraForward = root->forward();
    fieldOfView = camera->fieldOfView;
    // Refreshed before the filters, which use it to convert between the star field's own frame and
    // the world.
    if (RootTrans) RootRotation = RootTrans->rotation();

    if (SunSystemManager::Exists()) SunSystemManager::singleton().RefreshNewMoonAngle();

    const ConeLimits limits = ComputeConeLimits();
    const LabelsLinks& links = GetLabelsLinks();
    if (links.IsFovCircleActive && links.IsFovCircleActive() && VoicePos2) {
        const Vector3 toRim = VoicePos2->position() - camera->transform()->position();
        // The angle is twice that from the view axis to the rim: a rim 3 degrees off axis lets
        // objects less than 6 degrees away be narrated. It is set before the filters because they
        // pick their narration aims with it, and it keeps its last value while the circle is off.
        circleMinAngle = 2.0f * Vector3::Angle(camera->transform()->forward(), toRim);
    }
    StarsInFront(limits.star);
    ConstellationsInFront(limits.constellation);
    if (links.ToggleVoice && links.ToggleVoice() && solarSystemMode == SolarSystemMode::Legacy) {
        NearestPlanet();
        OfferNarration();
    }
}

void LookAtManager::StarsInFront(float limit) {
    // When the view is too wide or loading is unfinished, comparing against an empty set retires
    // the labels still up. CurStars is then cleared, so later passes in this state have nothing to
    // compare.
    if (!(fieldOfView < StarFovLimit) || !Global::LoadReady) {
        if (!CurStars.empty()) {
            labelSet_.clear();
            ListCompare(CurStars, labelSet_);
            CurStars.clear();
        }
        AudioAim_Star = nullptr;
        return;
    }
    fullSet_.clear();
    labelSet_.clear();
    if (StarListSignature() != indexSignature_) RebuildStarIndex();
    const StarManager* manager = StarManager::Exists() ? &StarManager::singleton() : nullptr;
    const int mode = manager ? int(manager->displayMode) : -1;
    // Visibility is asked of the manager only when the mode changes or the index was rebuilt, not
    // for every star on every pass.
    if (mode != indexMode_) {
        indexMode_ = mode;
        for (IndexedStar& e : starIndex_) e.visible = !manager || manager->IsStarVisibleInCurrentMode(e.star);
    }
    // The scan touches only the packed index: the cone test in the star field's own frame (one
    // dot product, no rotation), and the nearest by the largest cosine. Only the kept stars are
    // read and get their angle.
    const Vector3 f = Quaternion::Inverse(RootRotation) * CameraForward.normalized();
    nearFull_.clear();
    nearLabel_.clear();
    auto keep = [](std::vector<Nearest>& kept, float c, StarObject* star) {
        if (kept.size() == size_t(MaxPerKind)) {
            if (!(c > kept.back().cosine)) return;
            kept.back() = {c, star};
        } else {
            kept.push_back({c, star});
        }
        for (size_t i = kept.size() - 1; i > 0 && kept[i].cosine > kept[i - 1].cosine; --i) std::swap(kept[i], kept[i - 1]);
    };
    for (const IndexedStar& e : starIndex_) {
        // A star's scale is added to the field of view, so zooming out drops large scales first.
        // If the limit were 60, a view of 40 would admit scales below 20.
        if (!(fieldOfView + e.scale < StarFovLimit)) break;  // every later star has a larger allowance
        const float c = e.dir.x * f.x + e.dir.y * f.y + e.dir.z * f.z;
        if (c <= limit || !e.visible) continue;
        // Two lists are capped separately: the full one serves narration and the other labels.
        // Stars whose name cannot be shown therefore use up no label places, yet can still be
        // narrated.
        keep(nearFull_, c, e.star);
        if (e.showable) keep(nearLabel_, c, e.star);
    }
    for (const Nearest& n : nearFull_) {
        n.star->tempAngle = Vector3::Angle(RootRotation * n.star->pos, CameraForward);
        fullSet_.push_back(n.star);
    }
    for (const Nearest& n : nearLabel_) {
        n.star->tempAngle = Vector3::Angle(RootRotation * n.star->pos, CameraForward);
        labelSet_.push_back(n.star);
    }
    AudioAim_Star = nullptr;
    // The set is ordered nearest first, so the first star that has a text and lies within the
    // angle is the nearest such star.
    for (StarObject* star : fullSet_) {
        if (!NarrationText(*star).empty() && star->tempAngle < circleMinAngle) {
            AudioAim_Star = star;
            break;
        }
    }
    // The comparison needs the previous set, so it must come before the assignment.
    ListCompare(CurStars, labelSet_);
    CurStars = labelSet_;
    DropFailed(CurStars);
}

void LookAtManager::ConstellationsInFront(float limit) {
    constellationSet_.clear();
    // Turning the view direction back into the star field's frame once gives the same dot products
    // as rotating every constellation into the world.
    const Vector3 localForward = Quaternion::Inverse(RootRotation) * CameraForward.normalized();
    if (Constellations) {
        for (const auto& owned : *Constellations) {
            ConstellationObject* co = owned.get();
            if (!co || !InCone(co->pos, localForward, limit)) continue;
            co->tempAngle = Vector3::Angle(RootRotation * co->pos, CameraForward);
            KeepNearest(constellationSet_, co);
        }
    }
    AudioAim_Constellation = nullptr;
    for (ConstellationObject* co : constellationSet_) {
        if (co->data && !co->data->Tips.empty() && co->tempAngle < circleMinAngle) {
            AudioAim_Constellation = co;
            break;
        }
    }
    ListCompare(CurConstellations, constellationSet_);
    CurConstellations = constellationSet_;
    DropFailed(CurConstellations);
}

void LookAtManager::ForgetConstellations() {
    // Clears the record without notifying any label, so the next pass treats each constellation in
    // view as new. Their labels have to be hidden separately.
    CurConstellations.clear();
    AudioAim_Constellation = nullptr;
}

void LookAtManager::LabelEverythingInView(float magnitudeLimit) {
    Camera* camera = Global::GetCamera();
    Transform* root = Global::GetCameraRoot();
    if (!camera || !root) return;
    // Stops the loop's own passes, which would otherwise replace this larger set with their capped
    // one. MaxPerKind does not apply here.
    holding_ = true;
    const Vector3 forward = root->forward();
    auto onScreen = [&](const Transform* t) {
        if (!t) return false;
        const Vector3 w = t->position();
        if (Vector3::Dot(w.normalized(), forward) <= 0) return false;
        const Vector3 s = camera->WorldToScreenPoint(w);
        return s.z > 0 && s.x >= 0 && s.y >= 0 && s.x <= float(camera->pixelWidth()) && s.y <= float(camera->pixelHeight());
    };
    std::vector<StarObject*> stars;
    const StarManager* manager = StarManager::Exists() ? &StarManager::singleton() : nullptr;
    if (Stars) {
        for (const auto& owned : *Stars) {
            StarObject* star = owned.get();
            if (!star || !CanShowNameInDlgStarTips(star) || (manager && !manager->IsStarVisibleInCurrentMode(star))) continue;
            float magnitude = 99;
            // The numeric magnitude wins over the textual one, and a star with neither, or with
            // text that does not parse, is left out. Lower is brighter: with a limit of 3,
            // magnitude 1.5 is taken and 3 itself is not.
            if (star->dataNew) {
                magnitude = star->dataNew->ApparentMagnitude;
            } else if (!star->data || !StarManager::ParseMagnitude(star->data->ApparentMagnitude, magnitude)) {
                continue;
            }
            if (magnitude < magnitudeLimit && onScreen(star->trans)) stars.push_back(star);
        }
    }
    std::vector<ConstellationObject*> constellations;
    if (Constellations) {
        for (const auto& owned : *Constellations)
            if (owned && onScreen(owned->position)) constellations.push_back(owned.get());
    }
    ListCompare(CurStars, stars);
    CurStars = std::move(stars);
    DropFailed(CurStars);
    ListCompare(CurConstellations, constellations);
    CurConstellations = std::move(constellations);
    DropFailed(CurConstellations);
}

// Drops each pointer to the star that a later pass could read; nearFull_ and nearLabel_ may still
// hold it, but the scan clears them before use. The label is notified only if the star was in
// CurStars.
void LookAtManager::ForgetStar(StarObject* star) {
    if (!star) return;
    std::erase_if(starIndex_, [star](const IndexedStar& e) { return e.star == star; });
    if (std::find(CurStars.begin(), CurStars.end(), star) != CurStars.end()) {
        std::erase(CurStars, star);
        detail::Notify(star, false);
    }
    std::erase(fullSet_, star);
    std::erase(labelSet_, star);
    if (AudioAim_Star == star) AudioAim_Star = nullptr;
    // The list's signature (size and last star) cannot tell a star that takes the leaving one's
    // place at the same address: the next pass rebuilds the index whatever the signature says.
    indexSignature_ = lastStarSignature_ = size_t(-1);
}

// ---- narration ---------------------------------------------------------------------------------

void LookAtManager::NearestPlanet() {
    if (!EntryAlive() || !SunSystemManager::Exists()) return;
    // A copy: search walks the body list in its own order.
    planetsByAngle_ = SunSystemManager::singleton().planets;
    for (PlanetObject* p : planetsByAngle_) {
        if (Transform* t = p ? p->transform() : nullptr) p->tempAngle = Vector3::Angle(t->position(), CameraForward);
    }
    // Null entries must go before the sort, which reads every element's angle.
    std::erase(planetsByAngle_, nullptr);
    // Ten bodies: a stable insertion sort, with no scratch buffer.
    for (size_t i = 1; i < planetsByAngle_.size(); ++i)
        for (size_t j = i; j > 0 && planetsByAngle_[j]->tempAngle < planetsByAngle_[j - 1]->tempAngle; --j)
            std::swap(planetsByAngle_[j], planetsByAngle_[j - 1]);
    nearPlant = !planetsByAngle_.empty() && planetsByAngle_.front()->tempAngle < circleMinAngle
                    ? planetsByAngle_.front()
                    : nullptr;
}

void LookAtManager::OfferNarration() {
    static const std::string kEmpty;
    const std::string* tips = &kEmpty;
    const std::string* name = &kEmpty;
    // A planet within the angle wins outright. Otherwise the nearer of star and constellation is
    // chosen, a tie going to the star: with the star at 2 degrees and the constellation at 1.5,
    // the constellation is offered. With no aim, empty texts are still passed on, replacing the
    // previous offer.
    if (nearPlant) {
        tips = &nearPlant->tips;
        name = &nearPlant->name_ch;
    } else if (AudioAim_Star) {
        if (AudioAim_Constellation && AudioAim_Constellation->data &&
            AudioAim_Star->tempAngle > AudioAim_Constellation->tempAngle) {
            tips = &AudioAim_Constellation->data->Tips;
            name = &AudioAim_Constellation->data->CH;
        } else {
            tips = &NarrationText(*AudioAim_Star);
            name = &AudioAim_Star->name;
        }
    } else if (AudioAim_Constellation && AudioAim_Constellation->data) {
        tips = &AudioAim_Constellation->data->Tips;
        name = &AudioAim_Constellation->data->CH;
    }
    if (auto offer = GetLabelsLinks().SetAudioTips) offer(*tips, *name);
    if (!tips->empty()) UpdateVoiceUIPos();
}

void LookAtManager::UpdateVoiceUIPos() {
    const LabelsLinks& links = GetLabelsLinks();
    RectTransform* ui = links.UIVoice ? links.UIVoice() : nullptr;
    Camera* camera = Global::GetCamera();
    if (!ui || !camera || !VoicePos || !(links.IsFovCircleActive && links.IsFovCircleActive())) return;
    auto* parent = dynamic_cast<RectTransform*>(ui->parent());
    if (!parent) return;
    const Vector3 screen = camera->WorldToScreenPoint(VoicePos->position());
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*parent, Vector2(screen.x, screen.y), nullptr, local))
        return;
    // The local point is relative to the parent's pivot; the anchored position to the anchors.
    const Rect pr = parent->rect();
    // Finds the middle of the element's anchors in the parent's local space. For an 800 by 600
    // parent with a central pivot and anchors at (0, 0), it is (-400, -300), so a local point of
    // (100, 50) becomes an anchored position of (500, 350).
    const Vector2 anchor = pr.min() + Vector2::Scale(pr.size(), (ui->anchorMin + ui->anchorMax) * 0.5f);
    ui->anchoredPosition = local - anchor;
}

// ---- name filter -------------------------------------------------------------------------------

bool LookAtManager::ContainsChineseCharacter(std::string_view s) {
    // Decodes UTF-8 just far enough to see code points of three bytes (all three ranges).
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if ((b0 & 0xF0) != 0xE0 || i + 2 >= s.size()) continue;
        const auto b1 = static_cast<unsigned char>(s[i + 1]), b2 = static_cast<unsigned char>(s[i + 2]);
        if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) continue;
        // Joins 4, 6 and 6 payload bits. The bytes E4 B8 AD give 0x4000 + 0xE00 + 0x2D = 0x4E2D,
        // which falls in the second range. Ideographs encoded in four bytes are not recognised.
        const unsigned cp = (unsigned(b0 & 0x0F) << 12) | (unsigned(b1 & 0x3F) << 6) | unsigned(b2 & 0x3F);
        if ((cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF))
            return true;
        // Together with the loop's own step this moves past all three bytes.
        i += 2;
    }
    return false;
}

bool LookAtManager::CanShowNameInDlgStarTips(const StarObject* star) {
    if (!star) return false;
    // Only stars with a data record are held to the name test; the others are always showable.
    if (!star->data) return true;
    const std::string& name = star->data->FixedName;
    // The cast matters because std::isspace is undefined for negative values, which UTF-8 bytes
    // can be where char is signed.
    const bool blank = std::all_of(name.begin(), name.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    return !blank && ContainsChineseCharacter(name);
}

// Returns a reference into the star or its data, valid only as long as they are. An empty result
// keeps StarsInFront from aiming at the star.
const std::string& LookAtManager::NarrationText(const StarObject& star) {
    if (star.data && !star.data->Tips.empty()) return star.data->Tips;
    if (star.dataNew && !star.dataNew->Tips.empty()) return star.dataNew->Tips;
    return star.starDesc;
}

}  // namespace skymap
