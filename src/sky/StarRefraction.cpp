// The drawn star field's refraction with the precise model. The field is a rigid body turned
// by the sky frame, and refraction is no rigid turn: at every tick each star (its merged-mesh
// vertices and its own object, which the labels and the tracker read) is set again from where
// it was placed, lifted by the refraction at the altitude it has now. Between ticks the field
// turns rigidly; the lift a second old is off by well under an arcsecond.
#include <array>
#include <cmath>

#include "astro/Cele.h"
#include "astro/TrueSky.h"
#include "platform/render/render.h"
#include "platform/render/render_components.h"
#include "sky/StarManager.h"

namespace skymap {

namespace {

// The refraction by geometric altitude, every 0.05° from −2° to 90°: a tick lifts some 40 000
// vertices, and Bennett's formula solved per vertex would cost more than the rest of the tick.
class RefractionTable {
public:
    RefractionTable() {
        for (size_t i = 0; i < kSize; ++i) r_[i] = truesky::Refraction(kLow + double(i) * kStep);
    }
    double At(double altitude) const {
        const double x = (altitude - kLow) / kStep;
        if (x <= 0) return r_[0];
        if (x >= double(kSize - 1)) return 0;
        const size_t i = size_t(x);
        const double f = x - double(i);
        return r_[i] * (1 - f) + r_[i + 1] * f;
    }

private:
    static constexpr double kLow = -2, kStep = 0.05;
    static constexpr size_t kSize = 1841;
    std::array<double, kSize> r_{};
};

const RefractionTable& Table() {
    static const RefractionTable table;
    return table;
}

// A local point of an object turned by `q` (its world rotation, about the observer), lifted
// toward the zenith by the refraction at its world altitude, and brought back to local.
Vector3 Lift(const Quaternion& q, const Quaternion& qInverse, const Vector3& local) {
    const Vector3 w = q * local;
    const double x = w.x, y = w.y, z = w.z;
    const double r = std::sqrt(x * x + y * y + z * z);
    if (r <= 0) return local;
    const double horizontal = std::sqrt(x * x + z * z);
    const double alt = std::atan2(y, horizontal) * 57.29577951308232;
    const double lifted = (alt + Table().At(alt)) / 57.29577951308232;
    const double h = r * std::cos(lifted), k = horizontal > 0 ? h / horizontal : 0;
    const Vector3 out(float(x * k), float(r * std::sin(lifted)), float(z * k));
    return qInverse * out;
}

}  // namespace

void StarManager::RecordRefractionSources() {
    refractedMeshes_.clear();
    refractedStars_.clear();
    refractionShown_ = false;
    auto record = [&](SceneObject* object) {
        if (!object) return;
        MeshFilter* f = object->GetComponent<MeshFilter>();
        if (!f || !f->sharedMesh) return;
        refractedMeshes_.push_back({object->transform(), f->sharedMesh.get(), f->sharedMesh->vertices(),
                                    f->sharedMesh->normals()});
    };
    for (SceneObject* o : {legacyUniqueCombinedObject, legacyDuplicateCombinedObject}) record(o);
    for (MeshRenderer* p : {legacyUniquePointRenderer, legacyDuplicatePointRenderer})
        if (p) record(p->gameObject());
    for (const auto& s : Stars)
        if (s && s->trans) refractedStars_.emplace_back(s->trans, s->trans->localPosition);
}

void StarManager::RefractStars() {
    const bool wanted = CurrentAstroModel() == AstroModel::Precise && SkyRefraction();
    if (!wanted && !refractionShown_) return;
    for (RefractedMesh& m : refractedMeshes_) {
        const Quaternion q = m.transform->rotation(), qi = Quaternion::Inverse(q);
        std::vector<Vector3>& v = m.mesh->EditVertices();
        if (v.size() != m.vertices.size()) continue;  // the mesh was rebuilt meanwhile
        for (size_t i = 0; i < v.size(); ++i) v[i] = wanted ? Lift(q, qi, m.vertices[i]) : m.vertices[i];
        std::vector<Vector3>& n = m.mesh->EditNormals();
        if (n.size() == m.normals.size())
            for (size_t i = 0; i < n.size(); ++i) n[i] = wanted ? Lift(q, qi, m.normals[i]) : m.normals[i];
        m.mesh->RecalculateBounds();
        m.mesh->MarkChanged();
    }
    for (auto& [t, local] : refractedStars_) {
        Transform* parent = t->parent();
        const Quaternion q = parent ? parent->rotation() : Quaternion::identity;
        t->localPosition = wanted ? Lift(q, Quaternion::Inverse(q), local) : local;
    }
    refractionShown_ = wanted;
}

}  // namespace skymap
