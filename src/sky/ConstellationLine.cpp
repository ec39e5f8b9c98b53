#include "sky/ConstellationLine.h"

#include "astro/CelestialCoordinates.h"
#include "astro/SkyBoxManager.h"
#include "astro/TrueSky.h"
#include "core/Global.h"
#include "core/Slots.h"
#include "data/DataTables.h"
#include "platform/ui/resources.h"
#include "platform/core/task.h"

namespace skymap {

SKYMAP_SLOT(Slot::ConstellationLine_Start, [] { ConstellationLine::singleton().Start(); });

void ConstellationLine::Start() {
    skyBox = &SkyBoxManager::singleton();
    linePrefab = Resources::Load("Models/Line");
    Scene& scene = Scene::Current();
    SceneObject* parent = scene.Find("Stars/ConstellationParent");
    if (!parent) {
        SceneObject* stars = scene.Find("Stars");
        if (!stars) stars = scene.CreateObject("Stars");
        parent = scene.CreateObject("ConstellationParent", stars->transform());
    }
    ConstellationParent = parent->transform();
    Setup();
}

Vector3 ConstellationLine::GetPos(float raDegrees, float dec) const {
    const SkyBoxManager& sky = skyBox ? *skyBox : SkyBoxManager::singleton();
    AltAz h = StarHorizontal(CurrentAstroModel(), sky.longitude, sky.latitude, raDegrees / 15.f, dec, Global::GetUtcNow());
    return Quaternion::Euler(-h.altitude, h.azimuth, 0) * Vector3(0, 0, Global::SphereRadius);
}

void ConstellationLine::Setup() {
    Stars.clear();
    Scene& scene = Scene::Current();
    const auto& lines = Game::DataConstellationLineManager::Instance();
    for (const auto& row : Game::DataConstellationNameManager::Instance().DataList()) {
        SceneObject* obj = scene.CreateObject(row.CH, ConstellationParent);
        obj->transform()->localPosition = Vector3::zero;
        SceneObject* anchor = scene.CreateObject("pos", obj->transform());
        const Vector3 at = GetPos(row.RA, row.DEC);
        anchor->transform()->SetPosition(at);

        auto c = std::make_unique<ConstellationObject>();
        c->gameObject = obj;
        c->position = anchor->transform();
        c->name = row.CH;
        c->name_en = row.EN;
        c->pos = at;
        // Points at the table's row instead of copying it, so the record depends on that row
        // staying where it is.
        c->data = &row;
        c->cancellationTokenSource = std::make_shared<CancellationTokenSource>();
        for (const auto* seg : lines.GetDataListById(row.ID)) AddSegment(*c, seg->RA, seg->DEC, seg->RA_2, seg->DEC_2);
        Stars.push_back(std::move(c));
    }
}

void ConstellationLine::AddSegment(ConstellationObject& constellation, float ra, float dec, float ra2, float dec2) {
    if (!linePrefab) return;
    const Vector3 from = GetPos(ra, dec), to = GetPos(ra2, dec2);
    // Made without a parent and set to the origin unrotated, so the sphere points can be used as
    // they are; it joins the constellation only afterwards.
    SceneObject* obj = Scene::Current().Instantiate(*linePrefab, nullptr);
    obj->transform()->SetPosition(Vector3::zero);
    obj->transform()->SetRotation(Quaternion::identity);
    if (LineRenderer* lr = obj->GetComponent<LineRenderer>()) {
        lr->SetPositionCount(2);
        lr->SetPosition(0, from);
        lr->SetPosition(1, from);
        lr->SetEnabled(false);
    }
    ConstellationLineCell cell;
    cell.gameObject = obj;
    // The full span, not a unit vector: from + forward * 0.5 is the segment's middle.
    cell.forward = to - from;
    cell.pos = from;
    cell.ra = ra;
    cell.dec = dec;
    cell.from = from;
    cell.to = to;
    if (!constellation.name.empty()) obj->name = constellation.name;
    obj->transform()->SetParent(constellation.gameObject->transform(), true);
    constellation.line.push_back(cell);
}

void ConstellationLine::DrawAllFigures(bool shown, float widthScale) {
    const LineRenderer* tmpl = linePrefab ? linePrefab->GetComponent<LineRenderer>() : nullptr;
    // Scaled from the template's width, not the line's current one, so repeated calls don't
    // compound: a template width of 2 at scale 0.5 gives 1 every time.
    const float width = (tmpl ? tmpl->startWidth() : 1.0f) * widthScale;
    for (const auto& constellation : Stars) {
        for (const ConstellationLineCell& cell : constellation->line) {
            if (!cell.gameObject) continue;
            LineRenderer* lr = cell.gameObject->GetComponent<LineRenderer>();
            if (!lr) continue;
            lr->SetPosition(0, cell.from);
            lr->SetPosition(1, shown ? cell.to : cell.from);
            lr->SetWidth(width);
            lr->SetEnabled(shown);
        }
    }
}

}  // namespace skymap
