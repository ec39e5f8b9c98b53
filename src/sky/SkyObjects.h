// The scene records of the sky: stars, constellations with their figure segments, nebulae.
// The manager that creates a record owns it; every other part holds plain pointers, which stay
// valid for the whole run (records are never removed except user stars, see StarManager).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/DataTables.h"
#include "platform/core/math.h"
#include "platform/core/scene.h"

namespace skymap {

class MeshRenderer;
class Text;
class CancellationTokenSource;

// Told when its object comes into or leaves the view (in-view tracker).
class IStarName {
public:
    virtual ~IStarName() = default;
    virtual void Entry() = 0;
    virtual void Exit() = 0;
};

class StarObject : public IStarName {
public:
    // The lighting stars: one list for the whole program (filled by StarManager).
    static inline std::vector<StarObject*> starList;

    Transform* trans = nullptr;
    std::string name;
    float ra = 0;        // hours
    float dec = 0;       // degrees
    float scale = 0;     // label allowance, degrees of field of view
    float fontSize = 0;  // label size base; the label uses half of it
    Vector3 pos;         // on the sphere at placement, in the star field's own frame
    bool isShowTips = false;
    bool isShowSign = false;
    const Game::DataConstellation* data = nullptr;
    const Game::DataNewConstellation* dataNew = nullptr;
    bool isNewConstellationStar = false;
    bool isLegacyDuplicate = false;
    bool isSelected = false;
    float tempAngle = 0;
    std::string starDesc;
    bool isMyStar = false;

    // The labels fill these in; until then entering and leaving the view does nothing.
    static inline void (*EntryHandler)(StarObject&) = nullptr;
    static inline void (*ExitHandler)(StarObject&) = nullptr;
    void Entry() override {
        if (!isShowSign && EntryHandler) EntryHandler(*this);
    }
    void Exit() override {
        if (!isShowSign && ExitHandler) ExitHandler(*this);
    }
    // Whoever deletes a star (user stars) calls this first, so the labels and the in-view
    // tracker let go of it.
    static inline void (*RemovedHandler)(StarObject&) = nullptr;
};

// One segment of a constellation figure; positions are sphere points in the star field's frame.
struct ConstellationLineCell {
    SceneObject* gameObject = nullptr;
    float ra = 0, dec = 0;    // first end, degrees
    float ra2 = 0, dec2 = 0;  // not filled
    Vector3 forward;          // to − from
    Vector3 pos;              // where the drawing starts (first end)
    Vector3 from, to;
};

class ConstellationObject : public IStarName {
public:
    SceneObject* gameObject = nullptr;  // parent of the figure segments
    Transform* position = nullptr;      // the name anchor "pos"
    MeshRenderer* texMeshRender = nullptr;
    std::string name;     // CH
    std::string name_en;  // EN
    float ra = 0, dec = 0, ra2 = 0, dec2 = 0;  // not filled
    bool isShowTips = false;
    Vector3 pos;
    Text* ui = nullptr;
    // Cancels the running line animation; the labels replace it after every cancellation.
    std::shared_ptr<CancellationTokenSource> cancellationTokenSource;
    std::vector<ConstellationLineCell> line;
    float tempAngle = 0;
    const Game::DataConstellationName* data = nullptr;

    static inline void (*EntryHandler)(ConstellationObject&) = nullptr;
    static inline void (*ExitHandler)(ConstellationObject&) = nullptr;
    void Entry() override {
        if (EntryHandler) EntryHandler(*this);
    }
    void Exit() override {
        if (ExitHandler) ExitHandler(*this);
    }
};

// One searchable nebula: the main image of an object, with its selection outline.
struct NebulaObject {
    std::string name;  // object name + " 星云"
    std::string path;  // image name without ".png"
    Transform* trans = nullptr;
    MeshRenderer* cricleMR = nullptr;
    Vector3 pos;       // centre of the four corners on the sphere, star field frame
    float ra = 0;      // hours
    float dec = 0;     // degrees
};

}  // namespace skymap
