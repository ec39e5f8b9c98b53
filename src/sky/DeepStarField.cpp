#include "sky/DeepStarField.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "astro/Cele.h"
#include "core/Global.h"
#include "core/Slots.h"
#include "data/DataManager.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/render.h"
#include "platform/services/settings.h"
#include "platform/ui/resources.h"
#include "sky/EyepieceBodies.h"
#include "sky/StarColorConverter.h"
#include "sky/StarManager.h"
#include "view/InputManager.h"

namespace skymap {
namespace {

constexpr double kDeg = 0.017453292519943295;
// A star of the file within this of a catalogue star of about its magnitude is that star (the
// two compilations differ by a few arcseconds, more for fast movers at other epochs).
constexpr double kSameStarArcsec = 60;
constexpr float kSameStarMagnitude = 0.5f;

double DaysSinceJ2000(const DateTime& utc) {
    const DateTime j2000(2000, 1, 1, 12, 0, 0, 0, DateTimeKind::Utc);
    return double(utc.Ticks() - j2000.Ticks()) / double(TimeSpan::TicksPerDay);
}

double SeparationDeg(double ra1, double dec1, double ra2, double dec2) {
    const double a1 = ra1 * 15 * kDeg, a2 = ra2 * 15 * kDeg, d1 = dec1 * kDeg, d2 = dec2 * kDeg;
    const double s = std::sin((d2 - d1) / 2), t = std::sin((a2 - a1) / 2);
    return 2 * std::asin(std::min(1.0, std::sqrt(s * s + std::cos(d1) * std::cos(d2) * t * t))) / kDeg;
}

}  // namespace

// The eyepiece view's two parts start and update together, after the rest of the sky.
SKYMAP_SLOT(Slot::DeepStarField_Start, [] {
    DeepStarField::singleton().Start();
    EyepieceBodies::singleton().Start();
});
SKYMAP_SLOT(Slot::DeepStarField_Update, [] {
    if (DeepStarField::Exists()) DeepStarField::singleton().Update();
    if (EyepieceBodies::Exists()) EyepieceBodies::singleton().Update();
});

float DeepStarField::LimitingMagnitude(float fov) {
    if (!(fov < WideField)) return CatalogueLimit;
    const float gain = GainPerDecade * std::log10(WideField / std::max(fov, 1e-4f));
    return std::min(FaintestMagnitude, CatalogueLimit + gain);
}

float DeepStarField::SpriteHalfDiagonal(float m) {
    // The level templates' quad sides (Star_Lv1..7) and the uniform scale of StarManager.
    static constexpr float kSides[7] = {9.0f, 8.0f, 7.0f, 6.5f, 6.0f, 5.5f, 5.0f};
    const float side = kSides[StarManager::LevelIndex(m, 7)];
    return 0.5f * side * 1.41421356f * StarManager::SizeFromMagnitude(m).uniformScale;
}

std::string DeepStarField::FindFile() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path beside = fs::path(Game::DataManager::CatalogPath()).parent_path() / FileName;
    if (fs::is_regular_file(beside, ec)) return beside.string();
    if (!Resources::generatedRoot().empty()) {
        const fs::path generated = fs::path(Resources::generatedRoot()) / FileName;
        if (fs::is_regular_file(generated, ec)) return generated.string();
    }
    return {};
}

void DeepStarField::Start() {
    Clear();
    catalogue_.clear();
    const std::string path = FindFile();
    std::string why;
    if (path.empty()) {
        CustomDebug::Log("deep stars: no " + std::string(FileName) + "; the catalogue stars alone are drawn");
        return;
    }
    if (!file_.Open(path, &why)) {
        CustomDebug::LogWarning("deep stars: " + why);
        return;
    }
    StarManager& stars = StarManager::singleton();
    if (stars.StarsParentsTrans && !root_) root_ = Scene::Current().CreateObject("Deep", stars.StarsParentsTrans);

    Shader* shader = Shader::Find(ShaderName);
    if (!shader) {
        CustomDebug::LogWarning(std::string("deep stars: shader not found: ") + ShaderName);
        file_.Close();
        return;
    }
    material_ = std::make_shared<Material>(shader);
    material_->name = "Deep Star Points";
    if (auto source = LoadMaterial("Models/Materials/Star_Lv1"); source && source->HasProperty("_MainTex"))
        material_->SetTexture("_MainTex", source->GetTexture("_MainTex"));
    material_->SetRenderQueue(RenderQueue);

    // The catalogue's own stars, so that the file's copies of them are not drawn twice.
    for (const auto& s : stars.Stars) {
        if (!s || !s->data) continue;
        float m;
        if (!StarManager::ParseMagnitude(s->data->ApparentMagnitude, m)) continue;
        const double ra = s->data->RA_2, dec = s->data->DEC_2;
        catalogue_[deep::Tiling::ZoneOf(ra, dec)].push_back({ra, dec, m});
    }
    CustomDebug::Log("deep stars: " + std::to_string(file_.StarCount()) + " stars in " + path);
}

void DeepStarField::Clear() {
    for (auto& [key, tile] : tiles_)
        if (tile.object) Scene::Current().Destroy(tile.object);
    tiles_.clear();
    shownTiles_ = shownStars_ = 0;
}

bool DeepStarField::IsCatalogueStar(double ra, double dec, float mag) const {
    if (mag > CatalogueLimit + 1.0f || catalogue_.empty()) return false;
    std::vector<int> zones;
    deep::Tiling::ZonesNear(ra, dec, kSameStarArcsec / 3600.0, zones);
    for (int z : zones) {
        auto it = catalogue_.find(z);
        if (it == catalogue_.end()) continue;
        for (const Shown& c : it->second)
            if (std::abs(c.mag - mag) < kSameStarMagnitude &&
                SeparationDeg(ra, dec, c.ra, c.dec) * 3600 < kSameStarArcsec)
                return true;
    }
    return false;
}

bool DeepStarField::ReadView(View& v) const {
    if (hasForcedView_) {
        v = forcedView_;
        return true;
    }
    Camera* camera = Camera::main();
    StarManager& stars = StarManager::singleton();
    if (!camera || !stars.StarsParentsTrans) return false;
    v.fov = InputManager::Exists() ? InputManager::singleton().GetView() : camera->fieldOfView;
    // From the camera's forward to the catalogue's frame (local Z the J2000 equinox, local Y the pole).
    const Quaternion toPlaced = Quaternion::Inverse(stars.StarsParentsTrans->rotation());
    const Vector3 local = toPlaced * camera->transform()->forward();
    const Quaternion toCatalogue = Quaternion::Inverse(_Cele::CatalogueLocalRotation());
    const Vector3 e = toCatalogue * local;
    // The sense of right ascension in that frame, from a known direction.
    const Vector3 six = toCatalogue * _Cele::PlacedPosition(6, 0);
    const double sense = six.x >= 0 ? 1 : -1;
    const double len = std::max(1e-9, double(e.magnitude()));
    v.dec = std::asin(std::clamp(double(e.y) / len, -1.0, 1.0)) / kDeg;
    double ra = std::atan2(sense * e.x, double(e.z)) / kDeg / 15.0;
    v.ra = ra < 0 ? ra + 24 : ra;
    const float aspect = camera->aspect();
    const double half = std::tan(double(v.fov) * 0.5 * kDeg);
    v.radius = float(std::atan(half * std::sqrt(1.0 + double(aspect) * aspect)) / kDeg);
    return true;
}

void DeepStarField::Update() { Refresh(TilesPerFrame); }

void DeepStarField::LoadEverythingInView() { Refresh(1 << 30); }

void DeepStarField::RefractTile(Tile& tile, unsigned serial) {
    tile.serial = serial;
    MeshFilter* filter = tile.object ? tile.object->GetComponent<MeshFilter>() : nullptr;
    if (!filter || !filter->sharedMesh) return;
    Mesh& mesh = *filter->sharedMesh;
    if (mesh.vertices().size() != tile.placed.size()) return;
    StarManager::singleton().RefractPlacedPoints(tile.object->transform(), tile.placed, mesh.EditVertices());
    mesh.RecalculateBounds();
    mesh.MarkChanged();
}

void DeepStarField::Refresh(int budget) {
    ++pass_;
    StarManager& stars = StarManager::singleton();
    if (!file_.IsOpen() || !root_) return;
    View v;
    const bool active = Enabled && ReadView(v);
    limit_ = active ? LimitingMagnitude(v.fov) : 0;
    const bool wanted = active && limit_ > CatalogueLimit + 0.05f;
    root_->SetActive(wanted);
    shownTiles_ = shownStars_ = 0;
    if (!wanted) return;
    view_ = v;
    material_->SetFloat("_LimitMag", limit_);

    // The stars stand where the catalogue's were placed: at the placement moment, moved along
    // their proper motions from the file's epoch by the frame (the precise model; the classic
    // routines know no proper motion, for the catalogue's stars either).
    placedYears_ = DaysSinceJ2000(_Cele::m_PlacedTime) / 365.25;

    // The tiles wanted: the zones under the view and a margin around it, in every band brighter
    // than the limit, brightest band and nearest zone first.
    zones_.clear();
    deep::Tiling::ZonesNear(v.ra, v.dec, double(v.radius) * 1.15 + 1.0, zones_);
    const int bands = deep::Tiling::BandOf(limit_) + 1;
    wanted_.clear();
    for (int b = 0; b < bands; ++b)
        for (int z : zones_) wanted_.push_back(z * deep::kBands + b);

    for (int key : wanted_) {
        auto it = tiles_.find(key);
        if (it == tiles_.end()) {
            if (budget <= 0) continue;
            --budget;
            if (!LoadTile(key)) continue;
            it = tiles_.find(key);
        }
        it->second.lastSeen = pass_;
    }
    // The tiles in view move with the catalogue's stars at each of the star field's ticks
    // (refraction and the aberration's change, the precise model); others when shown again.
    const unsigned serial = stars.RefractionSerial();
    for (auto& [key, tile] : tiles_) {
        const bool show = tile.lastSeen == pass_;
        if (show != tile.shown && tile.object) tile.object->SetActive(show);
        tile.shown = show;
        if (show && tile.serial != serial) RefractTile(tile, serial);
        if (show) ++shownTiles_, shownStars_ += int(tile.stars.size());
    }
    // Past the cache's size the tiles seen longest ago go.
    if (int(tiles_.size()) > KeptTiles) {
        std::vector<std::pair<std::uint64_t, int>> byAge;
        for (auto& [key, tile] : tiles_)
            if (!tile.shown) byAge.emplace_back(tile.lastSeen, key);
        std::sort(byAge.begin(), byAge.end());
        for (std::size_t i = 0; i < byAge.size() && int(tiles_.size()) > KeptTiles; ++i) {
            auto it = tiles_.find(byAge[i].second);
            if (it->second.object) Scene::Current().Destroy(it->second.object);
            tiles_.erase(it);
        }
    }
}

bool DeepStarField::LoadTile(int key) {
    const int zone = key / deep::kBands, band = key % deep::kBands;
    std::vector<deep::Star> stars;
    std::string why;
    Tile tile;
    if (!file_.ReadTile(zone, band, stars, &why)) {
        CustomDebug::LogWarning("deep stars: " + why);
        stars.clear();
    }
    std::vector<Vector3> positions;
    std::vector<Vector2> sizes;
    std::vector<Color32> colours;
    positions.reserve(stars.size());
    for (const deep::Star& s : stars) {
        if (IsCatalogueStar(s.ra, s.dec, s.mag)) continue;
        double ra, dec;
        deep::MoveStar(s, placedYears_, ra, dec);
        positions.push_back(_Cele::PlacedPosition(s.ra, s.dec, s.pmRa, s.pmDec));
        sizes.emplace_back(SpriteHalfDiagonal(s.mag), s.mag);
        colours.push_back(Color32::FromColor(StarColorConverter::BVToColor(s.bv, 1.5f)));
        tile.stars.push_back({ra, dec, s.mag});
    }
    if (!positions.empty()) {
        auto mesh = std::make_shared<Mesh>();
        mesh->name = "Deep " + std::to_string(zone) + "/" + std::to_string(band);
        std::vector<std::uint32_t> order(positions.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
        tile.placed = positions;
        mesh->SetVertices(std::move(positions));
        mesh->SetUVs(std::move(sizes));
        mesh->SetColors(std::move(colours));
        mesh->SetIndices(std::move(order), MeshTopology::Points);
        mesh->RecalculateBounds();
        tile.object = Scene::Current().CreateObject(mesh->name, root_->transform());
        tile.object->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
        tile.renderer = tile.object->AddComponent<MeshRenderer>();
        tile.renderer->sharedMaterial = material_;
    }
    tile.shown = tile.object != nullptr;
    tiles_.emplace(key, std::move(tile));
    return true;
}

bool DeepStarField::ShownStarWorld(int index, Vector3& drawn, Vector3& placed) const {
    for (const auto& [key, tile] : tiles_) {
        if (!tile.shown || !tile.object) continue;
        const MeshFilter* filter = tile.object->GetComponent<MeshFilter>();
        if (!filter || !filter->sharedMesh || filter->sharedMesh->vertices().size() != tile.placed.size()) continue;
        if (index >= int(tile.placed.size())) {
            index -= int(tile.placed.size());
            continue;
        }
        const Quaternion q = tile.object->transform()->rotation();
        drawn = q * filter->sharedMesh->vertices()[std::size_t(index)];
        placed = q * tile.placed[std::size_t(index)];
        return true;
    }
    return false;
}

std::vector<DeepStarField::Shown> DeepStarField::ShownNear(double ra, double dec, double radius) const {
    std::vector<Shown> out;
    for (const auto& [key, tile] : tiles_) {
        if (!tile.shown) continue;
        for (const Shown& s : tile.stars)
            if (s.mag <= limit_ && SeparationDeg(ra, dec, s.ra, s.dec) <= radius) out.push_back(s);
    }
    return out;
}

}  // namespace skymap
