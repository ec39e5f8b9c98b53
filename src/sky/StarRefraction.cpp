// The drawn star field's refraction and aberration with the precise model. The field is a rigid
// body turned by the sky frame, and neither refraction nor a change of the annual aberration is
// a rigid turn: at every tick each star (its merged-mesh vertices and its own object, which the
// labels and the tracker read) is set again from where it was placed, moved by the aberration's
// change since the placement and lifted by the refraction at the altitude it has now. Between
// ticks the field turns rigidly; the lift a second old is off by well under an arcsecond.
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

// The change of a placed point's direction by the change of the annual aberration `d` (in the
// star field's axes, over c): u + d − (u·d)u, to first order (the next is 0.002″).
Vector3 Aberrate(const Vector3& placed, const Vector3& change) {
    const double d[3] = {change.x, change.y, change.z};
    const double x = placed.x, y = placed.y, z = placed.z;
    const double r = std::sqrt(x * x + y * y + z * z);
    if (r <= 0) return placed;
    const double dot = (x * d[0] + y * d[1] + z * d[2]) / r;
    return Vector3(float(x + r * d[0] - dot * x), float(y + r * d[1] - dot * y), float(z + r * d[2] - dot * z));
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

// What a tick does to the placed points: shift them by the aberration's change since the
// placement (in the star field's axes at the placement, over c), lift them by the refraction, or
// both.
struct TickMove {
    Vector3 change;
    bool shift = false, lift = false;
    bool Any() const { return shift || lift; }
    // A placed local point of an object turned by `q` now; `localChange` is `change` in its own axes.
    Vector3 Apply(const Quaternion& q, const Quaternion& qi, const Vector3& localChange, const Vector3& placed) const {
        const Vector3 p = shift ? Aberrate(placed, localChange) : placed;
        return lift ? Lift(q, qi, p) : p;
    }
};

TickMove CurrentMove() {
    // The placed stars carry the aberration of the placement moment; a moment far from it (the
    // time panel's months) has moved them by up to 40″.
    double d[3];
    _Cele::AberrationChangeSincePlacement(d);
    TickMove m;
    m.change = Vector3{float(d[0]), float(d[1]), float(d[2])};
    m.shift = std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) > 1e-7;  // 0.02″
    m.lift = CurrentAstroModel() == AstroModel::Precise && SkyRefraction();
    return m;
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
                                    f->sharedMesh->normals(), object->transform()->rotation()});
    };
    for (SceneObject* o : {legacyUniqueCombinedObject, legacyDuplicateCombinedObject}) record(o);
    for (MeshRenderer* p : {legacyUniquePointRenderer, legacyDuplicatePointRenderer})
        if (p) record(p->gameObject());
    for (const auto& s : Stars)
        if (s && s->trans) {
            Transform* parent = s->trans->parent();
            refractedStars_.push_back(
                {s->trans, s->trans->localPosition, parent ? parent->rotation() : Quaternion::identity});
        }
}

void StarManager::RefractStars() {
    const TickMove move = CurrentMove();
    const bool wanted = move.Any();
    if (!wanted && !refractionShown_) return;
    // When nothing moves them any more (Apply leaves them), the stars go back to their places as set.
    for (RefractedMesh& m : refractedMeshes_) {
        const Quaternion q = m.transform->rotation(), qi = Quaternion::Inverse(q);
        const Vector3 c = Quaternion::Inverse(m.placedRotation) * move.change;
        std::vector<Vector3>& v = m.mesh->EditVertices();
        if (v.size() != m.vertices.size()) continue;  // the mesh was rebuilt meanwhile
        for (size_t i = 0; i < v.size(); ++i) v[i] = move.Apply(q, qi, c, m.vertices[i]);
        std::vector<Vector3>& n = m.mesh->EditNormals();
        if (n.size() == m.normals.size())
            for (size_t i = 0; i < n.size(); ++i) n[i] = move.Apply(q, qi, c, m.normals[i]);
        m.mesh->RecalculateBounds();
        m.mesh->MarkChanged();
    }
    for (RefractedStar& s : refractedStars_) {
        Transform* parent = s.transform->parent();
        const Quaternion q = parent ? parent->rotation() : Quaternion::identity;
        s.transform->localPosition =
            move.Apply(q, Quaternion::Inverse(q), Quaternion::Inverse(s.placedRotation) * move.change, s.local);
    }
    refractionShown_ = wanted;
    ++refractionSerial_;
}

void StarManager::RefractPlacedPoints(const Transform* object, const std::vector<Vector3>& placed,
                                      std::vector<Vector3>& out) const {
    out = placed;
    const TickMove move = CurrentMove();
    if (!object || !move.Any()) return;
    // The change in the object's axes as the merged meshes take it: from the star field's axes at
    // the placement (the deep stars' tiles stand in the star field's frame as those meshes do).
    const Quaternion placedRotation = refractedMeshes_.empty() ? Quaternion::identity : refractedMeshes_.front().placedRotation;
    const Vector3 c = Quaternion::Inverse(placedRotation) * move.change;
    const Quaternion q = object->rotation(), qi = Quaternion::Inverse(q);
    for (Vector3& p : out) p = move.Apply(q, qi, c, p);
}

}  // namespace skymap
