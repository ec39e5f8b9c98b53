// The display's location members: the position panel (typed latitude, longitude and height),
// the one-line read-out at the top, the elevation of a position from the terrain service and the
// reverse geocoding request.
#include <string>

#include "astro/Cele.h"
#include "astro/SkyBoxManager.h"
#include "core/AppEntry.h"
#include "core/Global.h"
#include "hud/AutoPositionManager.h"
#include "hud/DlgMenu_landscape.h"
#include "platform/core/log.h"
#include "platform/services/settings.h"
#include "platform/services/web.h"
#include "platform/ui/ui.h"

namespace skymap {
namespace {

const Color kFieldNormal = Color(1, 1, 1, 1);
const Color kFieldRefused = Color(1, 0.45f, 0.45f, 1);

void MarkField(InputField* field, bool refused) {
    if (!field) return;
    if (Image* back = field->gameObject()->GetComponent<Image>()) back->color = refused ? kFieldRefused : kFieldNormal;
}

std::string FieldText(const InputField* field) { return field ? field->text() : std::string(); }

}  // namespace

void DlgMenu_landscape::InitLocationControls() {
    m_Info_Transform = Child("Info");
    m_Info_Text_Text = ChildComponent<Text>("Info/Text");
    m_Buttons_Position_Button = ChildComponent<Button>("Buttons/Position");
    m_Buttons_Position_Image_Transform = Child("Buttons/Position/Image");
    m_Buttons_Position_PosPanel_Transform = Child("Buttons/Position/PosPanel");
    m_Buttons_Position_PosPanel_Button_Button = ChildComponent<Button>("Buttons/Position/PosPanel/Button");
    m_Buttons_Position_PosPanel_InputLon_InputField = ChildComponent<InputField>("Buttons/Position/PosPanel/InputLon");
    m_Buttons_Position_PosPanel_InputLat_InputField = ChildComponent<InputField>("Buttons/Position/PosPanel/InputLat");
    m_Buttons_Position_PosPanel_InputHeight_InputField = ChildComponent<InputField>("Buttons/Position/PosPanel/InputHeight");
    if (m_Buttons_Position_Button) m_Buttons_Position_Button->onClick.AddListener([this] { OnPositionClick(); });
    if (m_Buttons_Position_PosPanel_Button_Button)
        m_Buttons_Position_PosPanel_Button_Button->onClick.AddListener([this] { OnPosPanelClick(); });
    SetPosPanelActive(false);
    if (m_Info_Transform) m_Info_Transform->gameObject()->SetActive(false);
    SetMilkywayRotation();
}

void DlgMenu_landscape::OnPositionClick() {
    if (m_Buttons_Position_PosPanel_InputLat_InputField) m_Buttons_Position_PosPanel_InputLat_InputField->SetTextWithoutNotify(AutoPositionManager::FormatNumber(m_latitude));
    if (m_Buttons_Position_PosPanel_InputLon_InputField) m_Buttons_Position_PosPanel_InputLon_InputField->SetTextWithoutNotify(AutoPositionManager::FormatNumber(m_longitude));
    if (m_Buttons_Position_PosPanel_InputHeight_InputField) m_Buttons_Position_PosPanel_InputHeight_InputField->SetTextWithoutNotify(AutoPositionManager::FormatNumber(m_height));
    for (InputField* f : {m_Buttons_Position_PosPanel_InputLat_InputField, m_Buttons_Position_PosPanel_InputLon_InputField, m_Buttons_Position_PosPanel_InputHeight_InputField}) MarkField(f, false);
    const bool shown = m_Buttons_Position_PosPanel_Transform && m_Buttons_Position_PosPanel_Transform->gameObject()->activeSelf();
    SetPosPanelActive(!shown);
}

bool DlgMenu_landscape::OnPosPanelClick() {
    // A sky for latitude "abc" or 200 would be a wrong sky: such a field is refused and marked,
    // and the position stays as it was. An empty height means unknown.
    float lat = 0, lon = 0, height = 0;
    const std::string heightText = FieldText(m_Buttons_Position_PosPanel_InputHeight_InputField);
    const bool latOk = AutoPositionManager::TryParseNumber(FieldText(m_Buttons_Position_PosPanel_InputLat_InputField), lat) && lat >= -90 && lat <= 90;
    const bool lonOk = AutoPositionManager::TryParseNumber(FieldText(m_Buttons_Position_PosPanel_InputLon_InputField), lon) && lon >= -180 && lon <= 180;
    const bool heightOk = heightText.find_first_not_of(" \t") == std::string::npos ||
                          AutoPositionManager::TryParseNumber(heightText, height);
    MarkField(m_Buttons_Position_PosPanel_InputLat_InputField, !latOk);
    MarkField(m_Buttons_Position_PosPanel_InputLon_InputField, !lonOk);
    MarkField(m_Buttons_Position_PosPanel_InputHeight_InputField, !heightOk);
    if (!latOk || !lonOk || !heightOk) {
        CustomDebug::LogWarning("position refused: latitude −90..90 and longitude −180..180 must be numbers");
        return false;
    }
    m_latitude = lat;
    m_longitude = lon;
    m_height = height;
    SetPosPanelActive(false);
    SkyBoxManager& sky = SkyBoxManager::singleton();
    sky.latitude = m_latitude;
    sky.longitude = m_longitude;
    _Cele::ChangeLatLon(m_latitude, m_longitude);
    SetMilkywayRotation();
    return true;
}

void DlgMenu_landscape::SetPosPanelActive(bool active) {
    if (m_Buttons_Position_PosPanel_Transform) m_Buttons_Position_PosPanel_Transform->gameObject()->SetActive(active);
    if (m_Buttons_Position_Image_Transform) m_Buttons_Position_Image_Transform->gameObject()->SetActive(active);
}

void DlgMenu_landscape::SetPosInfo(float latitude, float longitude) {
    m_latitude = latitude;
    m_longitude = longitude;
    StartShowInfo_Upper();
}

// ---- info line ----

void DlgMenu_landscape::StartShowInfo_Upper() {
    // Every call asks for the elevation of the position of the moment; one loop writes the line.
    if (IsVisible()) GetEle();
    if (infoLoopRunning_) return;
    infoLoopRunning_ = true;
    ShowInfoLoop().Forget();
}

std::string DlgMenu_landscape::InfoLine(const DateTime& now) {
    if (m_longitude != infoLon_ || m_latitude != infoLat_ || infoLonText_.empty()) {
        infoLon_ = m_longitude;
        infoLat_ = m_latitude;
        infoLonText_ = AutoPositionManager::GetLongitudeValue(m_longitude);
        infoLatText_ = AutoPositionManager::GetLatitudeValue(m_latitude);
    }
    std::string line = now.ToString("yyyy-MM-dd HH:mm:ss") + "    " + infoLonText_ + "    " + infoLatText_;
    if (m_height != 0) line += "    ALT：" + AutoPositionManager::FormatNumber(m_height) + "m";
    return line;
}

Task DlgMenu_landscape::ShowInfoLoop() {
    const bool wasVisible = IsVisible();
    co_await WaitUntil([this] { return IsVisible(); });
    if (!wasVisible) GetEle();
    if (m_Info_Transform) m_Info_Transform->gameObject()->SetActive(true);
    infoLon_ = infoLat_ = 0;
    infoLonText_.clear();
    infoLatText_.clear();
    ++infoLineRuns_;
    while (AppEntry::Instance) {
        const std::string line = InfoLine(Global::GetNow());
        if (m_Info_Text_Text && m_Info_Text_Text->text != line) m_Info_Text_Text->text = line;
        co_await NextFrame();
    }
    infoLoopRunning_ = false;
}

// ---- elevation ----

void DlgMenu_landscape::GetEle() { GetEleAsync(m_latitude, m_longitude).Forget(); }

Task DlgMenu_landscape::GetEleAsync(float latitude, float longitude) {
    const Settings& settings = Settings::Get();
    const std::string base = settings.TerrainUrl(), token = settings.TerrainToken();
    if (base.empty() || token.empty()) {
        CustomDebug::Log("elevation: no terrain service address or token set");
        co_return;
    }
    const std::string url = base + "/v4/mapbox.mapbox-terrain-v2/tilequery/" + AutoPositionManager::FormatNumber(longitude) +
                            "," + AutoPositionManager::FormatNumber(latitude) +
                            ".json?access_token=" + WebRequest::EscapeURL(token);
    const WebResult r = co_await WebRequest::Get(url, 10);
    if (!r.ok) co_return;  // the web layer has logged why (without the token); the height stays
    // A reply for a position the user has since replaced belongs to nobody.
    if (latitude != m_latitude || longitude != m_longitude) co_return;
    m_height = GetHeightByJson(r.text);
}

float DlgMenu_landscape::GetHeightByJson(const std::string& json) {
    static const std::string key = "\"ele\":";
    const size_t at = json.find(key);
    if (at == std::string::npos) return 0;
    const size_t comma = json.find(',', at);
    if (comma == std::string::npos) return 0;
    return MathExtension::ToFloat(std::string_view(json).substr(at + key.size(), comma - at - key.size()));
}

// ---- reverse geocoding ----

void DlgMenu_landscape::SetMap() { SetMapAsync().Forget(); }

Task DlgMenu_landscape::SetMapAsync() {
    const Settings& settings = Settings::Get();
    const std::string base = settings.GeocodeUrl(), key = settings.GeocodeKey();
    if (base.empty() || key.empty()) {
        CustomDebug::Log("reverse geocoding: no service address or key set");
        co_return;
    }
    const std::string url = base + "/reverse_geocoding/v3?location=" + AutoPositionManager::FormatNumber(m_latitude) + "," +
                            AutoPositionManager::FormatNumber(m_longitude) +
                            "&coordtype=wgs84ll&output=json&ak=" + WebRequest::EscapeURL(key);
    const WebResult r = co_await WebRequest::Get(url, 10);
    if (r.ok) CustomDebug::Log(r.text);
}

// ---- the Milky Way ----

void DlgMenu_landscape::SetMilkywayRotation() {
    // The Milky Way is a child of the star field and keeps the frame the stars were placed in
    // (Galaxy::LateUpdate is its one owner); the field's own rotation carries it to the current
    // place, so there is nothing to turn here. Writing the current frame here as well would turn
    // it twice.
}

}  // namespace skymap
