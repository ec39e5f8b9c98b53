// Object search: the live search over constellations, the solar system, nebulae and stars, the
// default and calibration rows, the recycled result list and its cells, the row choice, and the
// host's search by exact name.
#include <algorithm>
#include <cmath>
#include <random>

#include "astro/Cele.h"
#include "astro/SkyTime.h"
#include "core/Dumps.h"
#include "core/Global.h"
#include "core/SearchOutcome.h"
#include "core/Slots.h"
#include "hud/DlgCompass.h"
#include "hud/DlgMenu_landscape.h"
#include "observe/DlgSimulation.h"
#include "platform/core/log.h"
#include "platform/services/host.h"
#include "platform/services/kvstore.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_scroll.h"
#include "platform/render/render.h"
#include "sky/ConstellationLine.h"
#include "sky/NebulaManager.h"
#include "sky/StarManager.h"
#include "sky/SunSystemManager.h"
#include "view/DlgCalibration.h"
#include "view/InputManager.h"
#include "hud/HudSearchLive.h"
#include "hud/HudShow.h"

namespace skymap {

// Turns typed text or a default selection into rows, shows them in a recycled list, and points the
// view, the compass, the simulation or the calibration at the object chosen. Each fill rebuilds
// curSerchData, raises g_fillGeneration and ends in PublishRows; the list then draws row by row
// through RefreshCell, whose button leads to ChooseRow. CalibrationSerch is the shared switch: it
// narrows the sections searched and decides whether a choice aims or calibrates, so the opening
// methods set it before they fill the list. The exact-name search registered here skips the rows
// but ends in the same ApplySearchAimTarget.
SKYMAP_SLOT(TextSlot::SerchByName, [](const std::string& name) { DlgMenu_landscape::singleton().OnSerchByName(name); });

namespace {

using hud::Show;

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Cuts ASCII white space from both ends and keeps what is inside: for "  a b " the first kept
// index is 2 and the last is 4, so three characters remain. Text made of blanks alone gives an
// empty string; the early return keeps npos out of the length sum.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n\f\v");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(a, b - a + 1);
}

// Null means that the solar system is not loaded or has no such body; AddSearchPlanetData accepts
// that null, so callers need no check of their own.
PlanetObject* FirstPlanet(PlanetName name) {
    if (!SunSystemManager::Exists()) return nullptr;
    for (PlanetObject* p : SunSystemManager::singleton().planets)
        if (p && p->name == name) return p;
    return nullptr;
}

// A missing transform yields the default vector rather than a crash, so a caller cannot tell that
// case from a real position with the same value.
Vector3 PositionOf(const Transform* t) { return t ? t->position() : Vector3(); }

// Null when either the path or its Text component is absent; the cell code tests each result, so a
// cell layout without one of the texts still shows the others.
Text* TextAt(SceneObject* cell, const char* path) {
    Transform* t = cell->transform()->Find(path);
    return t ? t->gameObject()->GetComponent<Text>() : nullptr;
}

// The row's name, and beside it, smaller and dimmer, the other name the object was found by,
// shortened with "…" until both fit the name's one line (measured as the renderer lays it out).
void SetRowName(Text& text, const std::string& own, const std::string& alias) {
    if (alias.empty() || alias.find('<') != std::string::npos) {
        text.text = own;
        return;
    }
    const RectTransform* box = text.gameObject()->rectTransform();
    const float width = box ? box->sizeDelta.x : 0.0f;
    const std::string size = std::to_string(std::max(1, text.fontSize * 3 / 4));
    std::string shown = alias;
    for (bool cut = false;; cut = true) {
        text.text = own + "  <size=" + size + "><color=#9fb0c8>" + shown + (cut ? "…" : "") + "</color></size>";
        if (!(width > 0) || text.preferredWidth() <= width || shown.empty()) return;
        // One character less (UTF-8: back to the start of the last one).
        size_t end = shown.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80) --end;
        shown.resize(end);
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    }
}

// Increased by every fill of the rows, so a default fill waiting a frame knows it was replaced.
int g_fillGeneration = 0;

// Seeded once, on first use, and then shared, so successive openings of the panel continue one
// random sequence instead of restarting it.
std::mt19937& Rng() {
    static std::mt19937 rng{std::random_device{}()};
    return rng;
}

}  // namespace

// ---- live search ----

void DlgMenu_landscape::OnSerchInput(const std::string& content) {
    const bool command = TryHandleObserveModeSearchCommand(content);
    ++g_fillGeneration;
    curSerchData.clear();
    if (!command && !content.empty())
        curSerchData = search::SearchRows(content, m_ConstellationState && !CalibrationSerch,
                                          IsNebulaActive && !CalibrationSerch, MaxNebulaRows, MaxStarRows);
    PublishRows();
}

// The count is set before the refill so that the cells are asked for against the new list. It must
// follow any change to curSerchData, or the list goes on working with the old number of rows.
// Without a list widget the rows are kept and nothing is drawn.
void DlgMenu_landscape::PublishRows() {
    if (!loop) return;
    loop->totalCount = static_cast<int>(curSerchData.size());
    loop->RefillCells(0);
}

// ---- default and calibration rows ----

void DlgMenu_landscape::OnSerchPanelInit() { DefaultRowsAsync(false).Forget(); }
void DlgMenu_landscape::OnCalibrationPanelInit() { DefaultRowsAsync(true).Forget(); }

void DlgMenu_landscape::AddSearchPlanetData(PlanetObject* planet) {
    if (planet) curSerchData.push_back(SerchData::Of(planet));
}

// A fixed choice of three bodies in this order; one that is not loaded is simply left out.
void DlgMenu_landscape::AddLegacyDefaultSolarSystemSearchItems() {
    AddSearchPlanetData(FirstPlanet(PlanetName::MOON));
    AddSearchPlanetData(FirstPlanet(PlanetName::SUN));
    AddSearchPlanetData(FirstPlanet(PlanetName::SATURN));
}

// Moon and Sun lead, and the loop then adds the other bodies in the manager's order, skipping
// those two so that they do not appear twice.
void DlgMenu_landscape::AddDefaultSolarSystemSearchItemsForNewMode() {
    AddSearchPlanetData(FirstPlanet(PlanetName::MOON));
    AddSearchPlanetData(FirstPlanet(PlanetName::SUN));
    if (!SunSystemManager::Exists()) return;
    for (PlanetObject* p : SunSystemManager::singleton().planets)
        if (p && p->name != PlanetName::SUN && p->name != PlanetName::MOON) AddSearchPlanetData(p);
}

// Picks the stars that carry new-mode data and orders them for the list. When none qualifies, the
// general star list is returned in its own order, so the section still has candidates.
std::vector<StarObject*> DlgMenu_landscape::GetDefaultSearchStarsForNewMode() {
    std::vector<StarObject*> top;
    // Requiring dataNew here is what lets the sort below read it without a null check.
    if (StarManager::Exists())
        for (StarObject* s : StarManager::singleton().GetSearchStars())
            if (s && s->isNewConstellationStar && s->dataNew) top.push_back(s);
    // A smaller apparent magnitude means a brighter star, so ascending order puts the brightest
    // first: −1.4 comes before 0.0. Equal magnitudes fall back to the name, which keeps the order
    // the same from one opening to the next.
    std::stable_sort(top.begin(), top.end(), [](const StarObject* a, const StarObject* b) {
        if (a->dataNew->ApparentMagnitude != b->dataNew->ApparentMagnitude)
            return a->dataNew->ApparentMagnitude < b->dataNew->ApparentMagnitude;
        return a->name < b->name;
    });
    if (!top.empty()) return top;
    for (StarObject* s : StarObject::starList)
        if (s) top.push_back(s);
    return top;
}

// Fills and publishes at once, then waits a frame and publishes again if nothing has changed
// meanwhile. The part after the wait may touch members only once the handle and the generation
// have been checked.
Task DlgMenu_landscape::DefaultRowsAsync(bool calibration) {
    // Tied to the dialog's scene object so that, after the frame's wait, the coroutine can tell
    // whether the dialog is still there before it uses any member.
    Handle<SceneObject> alive(UIAsset);
    // The number of this fill is remembered: if it is 5 and a keystroke raises the counter to 6
    // during the wait, the comparison at the end fails and the late publish is dropped.
    const int generation = ++g_fillGeneration;
    curSerchData.clear();
    StarManager* stars = StarManager::Exists() ? &StarManager::singleton() : nullptr;
    // Asks the star manager whether the star belongs to the current mode; with no manager loaded,
    // any star that is not null passes.
    auto visible = [stars](StarObject* s) { return s && (!stars || stars->IsStarVisibleInCurrentMode(s)); };
    if (!calibration) {
        if (stars) {
            // The user's stars are gathered first so that the heading is written only if there is
            // at least one. They are not put through the visibility test that the section 恒星 uses.
            std::vector<StarObject*> mine;
            for (StarObject* s : stars->StarsAdd)
                if (s && s->isMyStar) mine.push_back(s);
            if (!mine.empty()) {
                curSerchData.push_back(SerchData::Title("我的星星"));
                for (StarObject* s : mine) curSerchData.push_back(SerchData::Of(s));
            }
        }
        curSerchData.push_back(SerchData::Title("太阳系"));
        const bool newMode = Global::IsNewSolarSystemActive();
        if (newMode)
            AddDefaultSolarSystemSearchItemsForNewMode();
        else
            AddLegacyDefaultSolarSystemSearchItems();
        curSerchData.push_back(SerchData::Title("恒星"));
        // The new mode takes its ranked stars, the other mode the general list; both go through
        // the same visibility test, so the ranking alone does not guarantee a row.
        for (StarObject* s : newMode ? GetDefaultSearchStarsForNewMode() : StarObject::starList)
            if (visible(s)) curSerchData.push_back(SerchData::Of(s));
        // Three random constellations, never the last of the list; with fewer than two there is
        // nothing to draw from, so the section is left out.
        const size_t count = ConstellationLine::Exists() ? ConstellationLine::singleton().Stars.size() : 0;
        if (!newMode && count >= 2) {
            curSerchData.push_back(SerchData::Title("星座"));
            // Both ends of the distribution are included: with 88 entries it draws 0 to 86, and
            // with two it can draw only 0. With fewer than two, count - 2 would wrap round to a
            // huge unsigned number, which the condition above prevents. The three draws are
            // independent, so a constellation can come up more than once.
            std::uniform_int_distribution<size_t> pick(0, count - 2);
            for (int i = 0; i < 3; ++i)
                curSerchData.push_back(SerchData::Of(ConstellationLine::singleton().Stars[pick(Rng())].get()));
        }
    } else {
        // Calibration rows carry no headings: Moon and Sun first, then the other bodies except
        // Uranus, Neptune and Pluto, then the visible stars.
        AddSearchPlanetData(FirstPlanet(PlanetName::MOON));
        AddSearchPlanetData(FirstPlanet(PlanetName::SUN));
        if (SunSystemManager::Exists())
            for (PlanetObject* p : SunSystemManager::singleton().planets) {
                if (!p) continue;
                const PlanetName n = p->name;
                if (n == PlanetName::SUN || n == PlanetName::MOON || n == PlanetName::URANUS || n == PlanetName::NEPTUNE ||
                    n == PlanetName::PLUTO)
                    continue;
                AddSearchPlanetData(p);
            }
        for (StarObject* s : StarObject::starList)
            if (visible(s)) curSerchData.push_back(SerchData::Of(s));
    }
    // The list never holds a row count of another list: the rows go out with their count now,
    // and once more a frame later when the panel's layout has settled.
    PublishRows();
    co_await NextFrame();
    // The dialog can be destroyed during the wait, and PublishRows would then work on a dead
    // object; this test therefore stands before any use of a member.
    if (!alive) co_return;
    // A live search in that frame has published its own rows.
    if (generation == g_fillGeneration) PublishRows();
}

// ---- opening and closing ----

void DlgMenu_landscape::OpenSerchPanel(bool fromSimulation) {
    m_observeModeTestConsumedInCurrentSearchSession = false;
    CalibrationSerch = false;
    HideMenu();
    SetPosPanelActive(false);
    if (fromSimulation)
        MoveSerchPanelAboveSimulation();
    else
        RestoreSerchPanelTransformIfNeeded();
    // Above the panels a guide may have raised.
    if (!fromSimulation && m_SerchPanel_Transform) m_SerchPanel_Transform->SetAsLastSibling();
    Show(m_SerchPanel_Transform, true);
    Show(m_Serch_Button, false);
    SetSerchPanelState(true);
    if (!m_SerchPanel_Root_InputField_InputField || m_SerchPanel_Root_InputField_InputField->text().empty())
        OnSerchPanelInit();
    search::PrepareSearch();
}

void DlgMenu_landscape::OpenCalibrationSerch() {
    m_observeModeTestConsumedInCurrentSearchSession = false;
    CalibrationSerch = true;
    HideMenu();
    SetPosPanelActive(false);
    Show(m_SerchPanel_Transform, true);
    Show(m_Serch_Button, false);
    SetSerchPanelState(false);
    if (!m_SerchPanel_Root_InputField_InputField || m_SerchPanel_Root_InputField_InputField->text().empty())
        OnCalibrationPanelInit();
    // The guide is shown on the first opening only; the stored flag outlasts the session, so later
    // starts of the app skip it as well.
    if (PlayerPrefs::GetInt("guideState_v4", 0) == 0) {
        DisplayGuide4();
        PlayerPrefs::SetInt("guideState_v4", 1);
    }
}

// Leaves CalibrationSerch as it is: ChooseRow closes the panel first and reads the flag afterwards
// to choose between aiming and calibrating.
void DlgMenu_landscape::CloseSerchPanel() {
    m_observeModeTestConsumedInCurrentSearchSession = false;
    // Emptying the text runs the live search, which empties the list; an empty text changes
    // nothing, so then the search is run directly.
    InputField* input = m_SerchPanel_Root_InputField_InputField;
    if (input && !input->text().empty())
        input->SetText("");
    else
        OnSerchInput("");
    Show(m_SerchPanel_Transform, false);
    Show(m_Serch_Button, true);
    RestoreSerchPanelTransformIfNeeded();
}

// Sizes the list from its two edges. The top stays at −135 and a is the bottom, so the raised
// state gives a height of 915 and the lowered one 815. The lowered root sits 100 further down,
// which makes room for the calibration part while the list's bottom edge stays in place: −950 −
// 100 = −1050.
void DlgMenu_landscape::SetSerchPanelState(bool isUp) {
    const float a = isUp ? -1050.0f : -950.0f;
    if (RectTransform* list = m_SerchPanel_Root_VerticalScroll_Transform) {
        const float h = -135.0f - a;
        list->sizeDelta.y = h;
        // The anchored position refers to the pivot, not to an edge, so the pivot's share of the
        // height is added to the bottom edge. With a pivot of 0.5 in the raised state that is
        // −1050 + 457.5 = −592.5.
        list->anchoredPosition.y = a + h * list->pivot.y;
    }
    if (RectTransform* root = m_SerchPanel_Root_Transform) root->anchoredPosition.y = isUp ? 0.0f : -100.0f;
    Show(m_SerchPanel_Calibration_Transform, !isUp);
}

void DlgMenu_landscape::MoveSerchPanelAboveSimulation() {
    Transform* panel = m_SerchPanel_Transform;
    if (!panel) return;
    // The home position is recorded on the first move only. A second call before the restore would
    // otherwise store the simulation's canvas as home, and the panel would never return.
    if (!m_serchPanelMovedForSimulation) {
        m_serchPanelOriginalParent = panel->parent();
        m_serchPanelOriginalSiblingIndex = panel->GetSiblingIndex();
    }
    // The simulation dialog's own canvas, when it is loaded.
    Transform* canvas = DlgSimulation::Exists() && DlgSimulation::singleton().UIAsset
                            ? DlgSimulation::singleton().UIAsset->transform()
                            : nullptr;
    if (canvas && panel->parent() != canvas) panel->SetParent(canvas, false);
    panel->SetAsLastSibling();
    m_serchPanelMovedForSimulation = true;
}

// Undoes MoveSerchPanelAboveSimulation and does nothing if no move is pending, so it can be called
// on each closing. If the former parent has been destroyed, the panel stays where it is and the
// record is still cleared.
void DlgMenu_landscape::RestoreSerchPanelTransformIfNeeded() {
    Transform* panel = m_SerchPanel_Transform;
    if (!m_serchPanelMovedForSimulation || !panel) return;
    if (Transform* parent = m_serchPanelOriginalParent.get()) {
        panel->SetParent(parent, false);
        const int index = m_serchPanelOriginalSiblingIndex;
        // Checked after the panel has rejoined its parent, so childCount already includes it.
        // Siblings may have gone in the meantime, and an index beyond the end then means last
        // place.
        if (index < 0 || index >= parent->childCount())
            panel->SetAsLastSibling();
        else
            panel->SetSiblingIndex(index);
    }
    m_serchPanelOriginalParent.reset();
    m_serchPanelOriginalSiblingIndex = -1;
    m_serchPanelMovedForSimulation = false;
}

// ---- cells ----

void DlgMenu_landscape::RefreshCell(SceneObject* cell, int idx) {
    // The list may ask for a row of a list that has just been replaced: such a row is skipped.
    if (!cell || idx < 0 || idx >= static_cast<int>(curSerchData.size())) return;
    const SerchData data = curSerchData[static_cast<size_t>(idx)];
    Transform* bg = cell->transform()->Find("BG");
    Transform* title = cell->transform()->Find("Title");
    Text* name = TextAt(cell, "BG/Name");
    Text* visible = TextAt(cell, "BG/Visible");
    Text* details = TextAt(cell, "BG/Details");
    auto setTexts = [&](const std::string& n, const std::pair<std::string, std::string>& vd) {
        if (name) SetRowName(*name, n, data.matchedAlias);
        if (visible) visible->text = vd.first;
        if (details) details->text = vd.second;
    };
    const bool isTitle = data.type == SerchInfoType::Title;
    // Headings take less room than object rows.
    if (RectTransform* r = cell->rectTransform()) r->sizeDelta.y = isTitle ? TitleRowHeight : ObjectRowHeight;
    Show(bg, !isTitle);
    Show(title, isTitle);
    StarManager* stars = StarManager::Exists() ? &StarManager::singleton() : nullptr;
    auto sphere = [stars](Vector3 v) { return stars ? stars->GetPosByVec(v) : v; };
    switch (data.type) {
        case SerchInfoType::Star:
            setTexts(data.starObject->name, _Cele::GetIntersectionTime(PositionOf(data.starObject->trans)));
            break;
        case SerchInfoType::Nebula:
            setTexts(data.nebulaObject->name, _Cele::GetIntersectionTime(sphere(data.nebulaObject->pos)));
            break;
        case SerchInfoType::Constellation:
            setTexts(data.constallationObject->name, _Cele::GetIntersectionTime(sphere(data.constallationObject->pos)));
            break;
        case SerchInfoType::Planet:
            if (name) SetRowName(*name, data.planetObject->name_ch, data.matchedAlias);
            if (data.planetObject->name != PlanetName::MOON) {
                const auto vd = _Cele::GetPlantsIntersectionTime(data.planetObject->name);
                if (visible) visible->text = vd.first;
                if (details) details->text = vd.second;
            }
            break;
        case SerchInfoType::Title:
            if (Text* t = title ? title->gameObject()->GetComponent<Text>() : nullptr) t->text = data.titleName;
            break;
    }
    if (!isTitle) {
        SetPic(cell, data.iconName);
        if (Button* b = bg ? bg->gameObject()->GetComponent<Button>() : nullptr) {
            b->onClick.RemoveAllListeners();
            b->onClick.AddListener([this, data] { ChooseRow(data); });
        }
    }
    if (loop) LayoutRebuilder::ForceRebuildLayoutImmediate(loop->gameObject()->rectTransform());
}

// Gives one factor for both axes, so the proportions are kept. A picture inside the box is
// enlarged along its longer side: 40 by 20 in a box of 80 gives 2. A larger one is reduced by the
// stricter ratio: 160 by 100 gives min(0.5, 0.8) = 0.5.
float DlgMenu_landscape::ResizeImage(int x, int y, int max_x, int max_y) {
    // A picture without pixels has no scale; the caller treats it as missing.
    if (x <= 0 || y <= 0) return 0.0f;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float mx = static_cast<float>(max_x), my = static_cast<float>(max_y);
    if (x <= max_x && y <= max_y) return fx / fy > 1.0f ? mx / fx : my / fy;
    return std::min(mx / fx, my / fy);
}

void DlgMenu_landscape::SetPicture(Image* image, const std::shared_ptr<Texture2D>& texture, const std::string& name) {
    image->SetSprite(name, texture);
    image->SetNativeSize();
}

// Finds the icon by name, fits it into 80 by 80 and hides the picture if there is none. The icon 月
// goes to SetMoonIcon instead, which also rewrites the texts, so RefreshCell must call this after
// setting its own.
void DlgMenu_landscape::SetPic(SceneObject* cell, const std::string& iconName) {
    if (iconName == "月") {
        SetMoonIcon(cell);
        return;
    }
    Transform* picT = cell->transform()->Find("BG/Pic");
    Image* pic = picT ? picT->gameObject()->GetComponent<Image>() : nullptr;
    if (!pic) return;
    std::shared_ptr<Texture2D> texture;
    if (auto it = m_SpriteDic.find(iconName); it != m_SpriteDic.end()) {
        texture = it->second;
    } else {
        texture = Resources::LoadTexture("SerchIcon/" + iconName);
        // Only textures with pixels enter the cache; a missing icon is therefore looked up again
        // the next time its row is drawn.
        if (texture && texture->width() > 0 && texture->height() > 0) m_SpriteDic[iconName] = texture;
    }
    const float scale = texture ? ResizeImage(texture->width(), texture->height(), 80, 80) : 0.0f;
    if (!(scale > 0)) {
        picT->gameObject()->SetActive(false);
        return;
    }
    SetPicture(pic, texture, "SerchIcon/" + iconName);
    picT->localScale = Vector3(scale, scale, scale);
    // The cell may have been hidden by an earlier row that had no icon, so it is switched on
    // explicitly.
    picT->gameObject()->SetActive(true);
}

void DlgMenu_landscape::SetMoonIcon(SceneObject* cell) {
    _Cele::RefreshMoonState();
    const MoonPhaseRecord& moon = _Cele::MoonPhaseData;
    // Maps the phase to one of the pictures 1 to 30: 0.5 gives 15 and 1.0 gives 30. A phase near 0
    // rounds to 0, and the clamp raises it to 1.
    const int n = std::clamp(static_cast<int>(Mathf::RoundToInt(static_cast<float>(moon.phase * 30.0))), 1, 30);
    if (Transform* picT = cell->transform()->Find("BG/Pic")) {
        if (Image* pic = picT->gameObject()->GetComponent<Image>()) {
            const std::string path = "MoonPhase/" + std::to_string(n);
            if (auto texture = Resources::LoadTexture(path)) {
                SetPicture(pic, texture, path);
                picT->localScale = Vector3(0.7f, 0.7f, 0.7f);
                picT->gameObject()->SetActive(true);
            } else {
                picT->gameObject()->SetActive(false);
            }
        }
    }
    if (Text* visible = TextAt(cell, "BG/Visible")) visible->text = moon.rising;
    std::string details;
    // Rise and set are optional, and a missing one leaves out its part of the line, so the text
    // can hold both, one or neither.
    if (moon.rise) details += "升起：" + SkyTime::ToLocal(*moon.rise).ToString("MM-dd HH:mm") + "   ";
    if (moon.set) details += "落下：" + SkyTime::ToLocal(*moon.set).ToString("MM-dd HH:mm") + "   ";
    if (Text* d = TextAt(cell, "BG/Details")) d->text = details;
    if (Text* name = TextAt(cell, "BG/Name")) name->text = moon.name;
}

// ---- choosing a row ----

bool DlgMenu_landscape::IsTopRankObserveStar(const StarObject* star) {
    return star && star->isNewConstellationStar && star->dataNew;
}

bool DlgMenu_landscape::ObserveSessionDrops(std::optional<PlanetName> solarPlanet, bool isTopRankObject) {
    return Global::IsNewSolarSystemActive() && DlgSimulation::Exists() &&
           DlgSimulation::singleton().DropsObserveTarget(solarPlanet, isTopRankObject);
}

void DlgMenu_landscape::ChooseRow(const SerchData& data) {
    // A target the observe session drops leaves the narration on offer to the one it shows.
    std::optional<PlanetName> planet;
    bool topRank = false;
    if (data.type == SerchInfoType::Planet && data.planetObject) planet = data.planetObject->name;
    if (data.type == SerchInfoType::Star) topRank = IsTopRankObserveStar(data.starObject);
    if (CalibrationSerch || !ObserveSessionDrops(planet, topRank)) ApplyObserveModeAudioTipsBySearchData(data);
    CloseSerchPanel();
    StarManager* stars = StarManager::Exists() ? &StarManager::singleton() : nullptr;
    switch (data.type) {
        case SerchInfoType::Star:
            if (CalibrationSerch) {
                DlgCalibration::singleton().StartCalibration(data.starObject->trans);
                return;
            }
            ApplySearchAimTarget(PositionOf(data.starObject->trans), std::nullopt, IsTopRankObserveStar(data.starObject),
                                 data.starObject->trans);
            break;
        case SerchInfoType::Planet:
            if (CalibrationSerch) {
                DlgCalibration::singleton().StartCalibration(data.planetObject->transform());
                return;
            }
            ApplySearchAimTarget(PositionOf(data.planetObject->transform()), data.planetObject->name, false,
                                 data.planetObject->transform());
            break;
        case SerchInfoType::Nebula:
            ApplySearchAimTarget(stars ? stars->GetPosByVec(data.nebulaObject->pos) : data.nebulaObject->pos, std::nullopt,
                                 false, stars ? stars->StarsParentsTrans : nullptr);
            break;
        case SerchInfoType::Constellation:
            ApplySearchAimTarget(PositionOf(data.constallationObject->position), std::nullopt, false,
                                 data.constallationObject->position);
            break;
        case SerchInfoType::Title:
            break;
    }
}

bool DlgMenu_landscape::NotifySimulationObserveTarget(Vector3 target, std::optional<PlanetName> solarPlanet,
                                                      bool isTopRankObject, const Transform* carrier) {
    if (!Global::IsNewSolarSystemActive()) return false;
    return DlgSimulation::singleton().SetObserveTarget(target, solarPlanet, isTopRankObject, carrier);
}

void DlgMenu_landscape::ApplySearchAimTarget(Vector3 target, std::optional<PlanetName> solarPlanet, bool isTopRankObject,
                                             const Transform* carrier) {
    const bool guidance = DlgCompass::Exists();
    if (Global::IsNewSolarSystemActive()) {
        const bool handled = NotifySimulationObserveTarget(target, solarPlanet, isTopRankObject, carrier);
        if (guidance) DlgCompass::singleton().CloseAim();
        if (handled || (guidance && DlgCompass::singleton().m_compassState)) return;
        if (InputManager::Exists()) InputManager::singleton().SetLookAt(target, false);
        return;
    }
    if (guidance && DlgCompass::singleton().m_compassState) {
        DlgCompass::singleton().SetAimActive(target);
        return;
    }
    if (InputManager::Exists()) InputManager::singleton().SetLookAt(target, false);
}

// ---- the host's search by exact name ----

namespace {

// The host's search of a row found by another name: what the exact name of the same kind does.
void AimAtFoundRow(const SerchData& row) {
    DlgMenu_landscape& d = DlgMenu_landscape::singleton();
    switch (row.type) {
        case SerchInfoType::Planet:
            d.ApplyObserveModeAudioTipsByPlanet(row.planetObject);
            d.CloseSerchPanel();
            d.ApplySearchAimTarget(PositionOf(row.planetObject->transform()), row.planetObject->name, false);
            break;
        case SerchInfoType::Star:
            d.ApplyObserveModeAudioTipsByStar(row.starObject);
            d.CloseSerchPanel();
            d.ApplySearchAimTarget(PositionOf(row.starObject->trans), std::nullopt,
                                   DlgMenu_landscape::IsTopRankObserveStar(row.starObject));
            break;
        case SerchInfoType::Constellation:
            d.ClearObserveModeSearchAudioTips();
            d.CloseSerchPanel();
            d.ApplySearchAimTarget(PositionOf(row.constallationObject->position), std::nullopt, false);
            break;
        case SerchInfoType::Nebula:
            d.ClearObserveModeSearchAudioTips();
            d.CloseSerchPanel();
            d.ApplySearchAimTarget(StarManager::Exists() ? StarManager::singleton().GetPosByVec(row.nebulaObject->pos)
                                                         : row.nebulaObject->pos,
                                   std::nullopt, false);
            break;
        case SerchInfoType::Title: break;
    }
}

}  // namespace

void DlgMenu_landscape::OnSerchByName(const std::string& name) {
    if (!IsVisible()) return;
    bool found = false;
    try {
        if (SunSystemManager::Exists())
            for (PlanetObject* p : SunSystemManager::singleton().planets)
                if (p && p->name_ch == name) {
                    if (!ObserveSessionDrops(p->name, false)) ApplyObserveModeAudioTipsByPlanet(p);
                    CloseSerchPanel();
                    ApplySearchAimTarget(PositionOf(p->transform()), p->name, false, p->transform());
                    SearchOutcome::Record(name, true);
                    return;
                }
        if (StarManager::Exists()) {
            const std::vector<StarObject*> stars = StarManager::singleton().GetSearchStars();
            for (StarObject* s : stars)
                if (s && s->name == name) {
                    if (!ObserveSessionDrops(std::nullopt, IsTopRankObserveStar(s))) ApplyObserveModeAudioTipsByStar(s);
                    CloseSerchPanel();
                    ApplySearchAimTarget(PositionOf(s->trans), std::nullopt, IsTopRankObserveStar(s), s->trans);
                    SearchOutcome::Record(name, true);
                    return;
                }
        }
        if (ConstellationLine::Exists())
            for (const auto& c : ConstellationLine::singleton().Stars)
                if (c->name == name) {
                    if (!ObserveSessionDrops(std::nullopt, false)) ClearObserveModeSearchAudioTips();
                    CloseSerchPanel();
                    ApplySearchAimTarget(PositionOf(c->position), std::nullopt, false, c->position);
                    found = true;
                    break;
                }
        if (NebulaManager::Exists())
            if (NebulaObject* n = NebulaManager::singleton().nebulas.Find(name)) {
                if (!ObserveSessionDrops(std::nullopt, false)) ClearObserveModeSearchAudioTips();
                CloseSerchPanel();
                ApplySearchAimTarget(StarManager::Exists() ? StarManager::singleton().GetPosByVec(n->pos) : n->pos,
                                     std::nullopt, false,
                                     StarManager::Exists() ? StarManager::singleton().StarsParentsTrans : nullptr);
                found = true;
            }
        // Nothing has that exact name: the names people type (other names, pinyin, traditional
        // characters, other spacing) are tried, each only when equal to the whole name.
        if (!found)
            if (const std::optional<SerchData> row = search::FindByFoldedName(name)) {
                AimAtFoundRow(*row);
                found = true;
            }
    } catch (const std::exception& e) {
        CustomDebug::LogError(std::string("OnSerchByName: ") + e.what());
    }
    SearchOutcome::Record(name, found);
}

// ---- test commands ----

std::string DlgMenu_landscape::BuildObserveModeTestJson(bool isObserve) {
    TelescopeData d;
    d.eyepieceList = DefaultEyepieces;
    d.selectedEyepiece = 10;
    d.selectedObjective = 70;
    d.selectedFocalDistance = 700;
    d.isObserve = isObserve ? 1 : 0;
    return d.ToJson();
}

// Accepts test000 or test001 once per search session, ignoring case and surrounding blanks: "
// Test001 " sets isObserve to 1. The flag is set after the first hit, so the same word typed again
// is searched for like any other text. Calibration never accepts a command.
bool DlgMenu_landscape::TryHandleObserveModeSearchCommand(const std::string& content) {
    if (CalibrationSerch || m_observeModeTestConsumedInCurrentSearchSession) return false;
    const std::string word = Lower(Trim(content));
    if (word != "test000" && word != "test001") return false;
    ParseJson(BuildObserveModeTestJson(word == "test001"));
    m_observeModeTestConsumedInCurrentSearchSession = true;
    return true;
}

// ---- `dump search`: the rows now in the list ----

namespace {

std::string DumpSearch() {
    std::string out = "\"open\":";
    if (!DlgMenu_landscape::Exists()) return out + "false,\"rows\":[]";
    DlgMenu_landscape& d = DlgMenu_landscape::singleton();
    const bool open = d.m_SerchPanel_Transform && d.m_SerchPanel_Transform->gameObject()->activeInHierarchy();
    out += open ? "true" : "false";
    out += ",\"calibration\":";
    out += d.CalibrationSerch ? "true" : "false";
    out += ",\"rows\":[";
    bool first = true;
    for (const SerchData& r : d.curSerchData) {
        if (!first) out += ",";
        first = false;
        const char* kind = "title";
        std::string text;
        switch (r.type) {
            case SerchInfoType::Title: text = r.titleName; break;
            case SerchInfoType::Star: kind = "star", text = r.starObject->name; break;
            case SerchInfoType::Nebula: kind = "nebula", text = r.nebulaObject->name; break;
            case SerchInfoType::Planet: kind = "planet", text = r.planetObject->name_ch; break;
            case SerchInfoType::Constellation: kind = "constellation", text = r.constallationObject->name; break;
        }
        out += "[\"";
        out += kind;
        out += "\",";
        AppendJsonString(out, text);
        if (!r.matchedAlias.empty()) {
            out += ",";
            AppendJsonString(out, r.matchedAlias);
        }
        out += "]";
    }
    return out + "]";
}

}  // namespace

SKYMAP_DUMP("search", DumpSearch);

}  // namespace skymap
