// The nebula, galaxy and cluster pictures, each stretched over its four sky corners. The main
// image of an object becomes a searchable record with a selection outline; further tiles of the
// same object are drawn only. Owns the nebula records; everything turns with the star field.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Singleton.h"
#include "platform/render/render.h"
#include "platform/core/scene.h"
#include "sky/SkyObjects.h"

namespace skymap {

// Searchable nebulae by object name, iterated in the order of registration.
class NebulaTable {
public:
    struct Entry {
        std::string key;
        std::unique_ptr<NebulaObject> value;
    };
    NebulaObject* Find(std::string_view key) const;
    // False (and nothing stored) when the key is taken.
    bool Add(std::string key, std::unique_ptr<NebulaObject> value);
    void Clear();
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, NebulaObject*> index_;
};

class NebulaManager : public Singleton<NebulaManager> {
public:
    static constexpr int ImageRenderQueue = 2995;
    static constexpr int OutlineRenderQueue = 2996;

    SceneObject* nebulaPrefab = nullptr;        // "Models/Nebula"
    SceneObject* nebulaCirclePrefab = nullptr;  // "Models/NebulaCircle" (loaded, not used)
    Transform* root = nullptr;                  // "Stars/Nebula"
    NebulaTable nebulas;
    std::vector<MeshRenderer*> renderers;  // every nebula image
    float curAlpha = 0;

    void Start();
    const NebulaTable& GetNebulaData() const { return nebulas; }
    // Hides the selection outline of the selected nebula (the tapped-object holder's), if any.
    void ClearSelect(NebulaObject* curNebula);

    // Whether an object name is a further tile of an object (two parts split at "-" or "_",
    // the second with a digit): such images are drawn but not searchable.
    static bool IsSecondaryTile(std::string_view objectName);
    // Mean right ascension of corners in degrees, turned into 0..360, in hours.
    static float MeanRaHours(const float (&raDegrees)[4]);

private:
    void Setup();
};

}  // namespace skymap
