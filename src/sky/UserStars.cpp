// The user stars of StarManager: placed one by one from the level templates, kept in both Stars
// and StarsAdd, replaced as a whole by each list from the module's server.
#include <algorithm>
#include <cmath>

#include "astro/Cele.h"
#include "sky/StarManager.h"

namespace skymap {

std::vector<StarManager::UserStarsRemovingFn>& StarManager::UserStarsRemovingListeners() {
    static std::vector<UserStarsRemovingFn> listeners;
    return listeners;
}

StarManager::StarSize StarManager::UserStarSize(float m) {
    const float c = std::clamp(m, 0.f, 7.f);
    StarSize s;
    s.scale = c * 45.f / 7.f;
    s.uniformScale = (9 - c) * 0.5f;
    // The brightest user stars are labelled at any field and drawn a little larger.
    if (m < 2.5f) {
        s.scale = 0;
        s.uniformScale = ((3 - m) * 2 + 9) * 0.5f;
    }
    s.fontSize = 30 + (9 - c) * 30.f / 7.f;
    return s;
}

StarObject* StarManager::InstantiateStarAdd(float _ra, float _dec, const std::string& _name, const std::string& starDesc,
                                            float __magnitude, bool isMyStar) {
    float magnitude;
    const StarLevel level = GetLevelByDistance(__magnitude, magnitude);
    if (!level.prefab || !StarsParentsTrans) return nullptr;

    // The star field has turned since its stars were placed: a position in its own frame keeps
    // the user star among them (a world position for now would drift with the sky's turn).
    const Vector3 local = _Cele::PlacedPosition(_ra, _dec);
    SceneObject* obj = Scene::Current().Instantiate(*level.prefab, StarsParentsTrans);
    Transform* t = obj->transform();
    t->localPosition = local;
    t->localRotation = Quaternion::LookRotation(local.normalized());
    // Lifted by the refraction and moved by the aberration's change as the catalogue stars
    // beside it, now and at each tick.
    RecordUserStar(t, local);
    obj->SetActive(true);
    obj->name = _name;

    auto star = std::make_unique<StarObject>();
    star->trans = t;
    star->name = _name;
    star->ra = _ra;
    star->dec = _dec;
    star->starDesc = starDesc;
    star->pos = local;
    star->isMyStar = isMyStar;
    const StarSize size = UserStarSize(magnitude);
    star->scale = size.scale;
    star->fontSize = size.fontSize;
    t->localScale = Vector3(size.uniformScale, size.uniformScale, size.uniformScale);

    StarObject* raw = star.get();
    Stars.push_back(std::move(star));
    StarsAdd.push_back(raw);
    return raw;
}

void StarManager::RemoveAddStars() {
    if (StarsAdd.empty()) return;
    for (StarObject* s : StarsAdd) s->isShowSign = false;
    // Everything that points at a user star lets go before the record goes: the tracker's sets
    // and the labels, then the search rows.
    if (StarObject::RemovedHandler)
        for (StarObject* s : StarsAdd) StarObject::RemovedHandler(*s);
    for (UserStarsRemovingFn fn : UserStarsRemovingListeners())
        if (fn) fn(StarsAdd);
    std::erase_if(cachedSearchStars,
                  [this](StarObject* s) { return std::find(StarsAdd.begin(), StarsAdd.end(), s) != StarsAdd.end(); });
    for (StarObject* s : StarsAdd) {
        auto it = std::find_if(Stars.begin(), Stars.end(), [s](const auto& p) { return p.get() == s; });
        if (it == Stars.end()) continue;
        ForgetUserStar(s->trans);
        if (s->trans) Scene::Current().Destroy(s->trans->gameObject());
        Stars.erase(it);
    }
    StarsAdd.clear();
}

}  // namespace skymap
