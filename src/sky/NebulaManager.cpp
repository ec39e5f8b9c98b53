/*
 * Builds the pictures of sky objects from the data table and keeps a lookup of the searchable
 * ones. Start loads the templates, finds or creates the parent object and then calls Setup, which
 * needs both prefab and root in place. Setup makes one textured quad per complete row, and
 * registers a record for the first main image of each name. NebulaTable holds the records twice
 * over: an ordered list that owns them and a hash index of plain pointers to them. ClearSelect
 * acts on the outline renderer that Setup stored in a record.
 */
#include "sky/NebulaManager.h"

#include "core/Global.h"
#include "core/Slots.h"
#include "data/DataTables.h"
#include "platform/core/log.h"
#include "platform/ui/resources.h"
#include "sky/StarManager.h"

namespace skymap {

SKYMAP_SLOT(Slot::NebulaManager_Start, [] { NebulaManager::singleton().Start(); });

// ---- table ----

NebulaObject* NebulaTable::Find(std::string_view key) const {
    auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : it->second;
}

bool NebulaTable::Add(std::string key, std::unique_ptr<NebulaObject> value) {
    // A taken key leaves the table untouched; the rejected record is destroyed with the by-value
    // parameter when the call ends.
    if (index_.count(key)) return false;
    // The raw pointer has to be taken before value is moved into the list. Growth of the list
    // moves only the unique_ptrs, not the records, so indexed addresses stay valid.
    index_.emplace(key, value.get());
    entries_.push_back({std::move(key), std::move(value)});
    return true;
}

void NebulaTable::Clear() {
    // Both containers must be emptied together. The records die here, so pointers obtained earlier
    // through Find dangle afterwards.
    index_.clear();
    entries_.clear();
}

// ---- rules ----

bool NebulaManager::IsSecondaryTile(std::string_view name) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Runs one step past the last character so that the end of the name closes the final part.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '-' || name[i] == '_') {
            parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    // "M31-2" splits into "M31" and "2" and counts as a further tile; "M31" has one part and
    // "A-1-2" three, so both are main images.
    if (parts.size() != 2) return false;
    for (char c : parts[1])
        if (c >= '0' && c <= '9') return true;
    return false;
}

float NebulaManager::MeanRaHours(const float (&ra)[4]) {
    float mean = (ra[0] + ra[1] + ra[2] + ra[3]) / 4.f;
    // Corners of -4, -2, -2 and -4 degrees average -3, which becomes 357 and then 23.8 hours.
    if (mean < 0) mean += 360.f;
    return mean / 15.f;
}

// ---- start ----

void NebulaManager::Start() {
    nebulaPrefab = Resources::Load("Models/Nebula");
    nebulaCirclePrefab = Resources::Load("Models/NebulaCircle");
    Scene& scene = Scene::Current();
    SceneObject* r = scene.Find("Stars/Nebula");
    if (!r) {
        SceneObject* stars = scene.Find("Stars");
        if (!stars) stars = scene.CreateObject("Stars");
        r = scene.CreateObject("Nebula", stars->transform());
    }
    root = r->transform();
    Setup();
}

void NebulaManager::Setup() {
    CustomDebug::Log("start Init Nebula");
    nebulas.Clear();
    renderers.clear();
    if (!nebulaPrefab) {
        CustomDebug::LogWarning("nebula template Models/Nebula is missing; no nebula is drawn");
        return;
    }
    static const int texture = PropertyToID("_Texture"), alpha = PropertyToID("_Alpha");
    Scene& scene = Scene::Current();
    StarManager& stars = StarManager::singleton();

    for (const auto& row : Game::DataNebulaManager::Instance().DataList()) {
        const std::vector<float>* corners[4] = {&row.RD1, &row.RD2, &row.RD3, &row.RD4};
        bool complete = true;
        // Guards the reads of elements 0 and 1 of each corner further down.
        for (auto* c : corners) complete = complete && c->size() >= 2;
        if (!complete) {
            CustomDebug::LogWarning("nebula row without four corners skipped: " + row.ImageURL);
            continue;
        }
        std::string n = row.ImageURL;
        // The bare name serves as texture path, object name and record path, so the extension has
        // to go before any of them is formed.
        for (size_t at; (at = n.find(".png")) != std::string::npos;) n.erase(at, 4);

        SceneObject* image = scene.Instantiate(*nebulaPrefab, nullptr);
        image->transform()->SetParent(root, true);
        MeshRenderer* renderer = image->GetComponent<MeshRenderer>();
        if (renderer && renderer->sharedMaterial) {
            Material& m = *renderer->material();
            auto picture = Resources::LoadTexture("SerchIcon/" + n);
            m.SetTexture(texture, picture);
            m.SetRenderQueue(ImageRenderQueue);
            // Without its picture the image draws nothing rather than a blank patch of sky.
            if (!picture) renderer->SetEnabled(false);
        }
        if (renderer) renderers.push_back(renderer);
        image->name = Global::UppercaseFirstLetter(n);

        Vector3 p[4];
        float ra[4], dec[4];
        for (int i = 0; i < 4; ++i) {
            // The table gives right ascension in degrees while GetPosByRaDec takes hours: 150
            // degrees is passed as 10.
            ra[i] = (*corners[i])[0];
            dec[i] = (*corners[i])[1];
            p[i] = stars.GetPosByRaDec(ra[i] / 15.f, dec[i]);
        }
        // The vertices themselves are the sphere points, so the object stays at the origin rather
        // than being moved to the picture.
        image->transform()->SetPosition(Vector3::zero);
        // Only the vertices are replaced, so this order has to suit the triangles and texture
        // coordinates already in the template mesh.
        const std::vector<Vector3> quad{p[0], p[3], p[2], p[1]};
        MeshFilter* filter = image->GetComponent<MeshFilter>();
        if (filter && filter->sharedMesh) {
            filter->mesh()->SetVertices(quad);
            // The bounds must follow the new corners, or the picture could be culled by the
            // template's old extent.
            filter->mesh()->RecalculateBounds();
        }

        // Tested only after the picture is finished, so a further tile is still drawn but gets
        // neither outline nor record.
        if (IsSecondaryTile(image->name)) continue;
        if (nebulas.Find(image->name)) {
            // One record per object: a repeated main image is drawn but not searchable twice.
            CustomDebug::LogWarning("repeated nebula name drawn only: " + image->name);
            continue;
        }

        // The outline is a second copy of the same quad, a child without offset or rotation, so it
        // coincides with its picture.
        SceneObject* outline = scene.Instantiate(*nebulaPrefab, image->transform());
        outline->transform()->localPosition = Vector3::zero;
        outline->transform()->localRotation = Quaternion::identity;
        if (MeshFilter* f = outline->GetComponent<MeshFilter>(); f && f->sharedMesh) {
            f->mesh()->SetVertices(quad);
            f->mesh()->RecalculateBounds();
        }
        MeshRenderer* outlineRenderer = outline->GetComponent<MeshRenderer>();
        if (outlineRenderer && outlineRenderer->sharedMaterial) {
            Material& m = *outlineRenderer->material();
            m.SetFloat(alpha, 0.5f);
            // One queue step above the picture, so the outline is drawn after it.
            m.SetRenderQueue(OutlineRenderQueue);
        }

        auto record = std::make_unique<NebulaObject>();
        record->cricleMR = outlineRenderer;
        record->name = image->name + " 星云";
        record->path = n;
        record->trans = image->transform();
        record->pos = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
        record->dec = (dec[0] + dec[1] + dec[2] + dec[3]) / 4.f;
        record->ra = MeanRaHours(ra);
        nebulas.Add(image->name, std::move(record));
        // Stays hidden until the object is selected; the record reaches it through cricleMR.
        outline->SetActive(false);
    }
    CustomDebug::LogFormat("nebulas: {0}", int(nebulas.size()));
}

void NebulaManager::ClearSelect(NebulaObject* curNebula) {
    // Accepts null for no selection, and a record whose outline has no renderer.
    if (curNebula && curNebula->cricleMR) curNebula->cricleMR->gameObject()->SetActive(false);
}

}  // namespace skymap
