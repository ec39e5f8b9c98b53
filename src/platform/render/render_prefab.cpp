// Prefab and scene JSON for the render components, and materials by path.
//   {"type": "MeshFilter", "mesh": "quad" | "sphere" | "circle", "size": [w, h]}
//   {"type": "MeshFilter", "mesh": "custom", "vertices": [[x,y,z], …], "uv": [[u,v], …], "triangles": [i, …]}
//   {"type": "MeshRenderer", "material": "Models/Materials/X" | {material document}, "enabled": true}
//   {"type": "LineRenderer", "material": …, "positions": [[x,y,z], …], "width": w, "startWidth", "endWidth",
//    "color", "startColor", "endColor", "useWorldSpace": false, "loop": false}
//   {"type": "TextMesh", "text", "fontSize", "characterSize", "lineSpacing", "anchor": "MiddleCenter",
//    "alignment": "Center", "color", "richText"}
//   {"type": "Camera", "fieldOfView", "nearClipPlane", "farClipPlane", "backgroundColor", "depth"}
//   {"type": "Light", "lightType": "Directional", "color", "intensity"}
#include "platform/core/log.h"
#include "platform/ui/prefab.h"
#include "platform/render/render.h"
#include "platform/ui/resources.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace skymap {

using nlohmann::json;
using namespace json_read;

namespace {

// Null comes back only when the shader is missing; every other problem is at most a warning, and
// the material is still returned with what could be read.
std::shared_ptr<Material> MaterialFromJson(const json& j, const PrefabContext& ctx) {
    std::string shaderName;
    if (!String(j, "shader", shaderName, ctx)) {
        ctx.Warn("material without \"shader\"");
        return nullptr;
    }
    Shader* shader = Shader::Find(shaderName);
    if (!shader) {
        ctx.Warn("shader \"" + shaderName + "\" not found");
        return nullptr;
    }
    // The constructor takes the queue from the shader, so the document's "renderQueue" has to be
    // applied after it to win.
    auto m = std::make_shared<Material>(shader);
    int queue = 0;
    if (Int(j, "renderQueue", queue, ctx)) m->SetRenderQueue(queue);
    String(j, "name", m->name, ctx);
    if (auto it = j.find("properties"); it != j.end() && it->is_object()) {
        for (auto p = it->begin(); p != it->end(); ++p) {
            const json& v = p.value();
            // Null for a name the shader does not declare. Its declared type is what tells a
            // texture path from a colour, as both are written as strings: without a Sampler2D
            // declaration a string is tried as a colour and no texture is loaded.
            const ShaderProperty* prop = shader->FindProperty(PropertyToID(p.key()));
            if (v.is_number()) {
                m->SetFloat(p.key(), v.get<float>());
            } else if (v.is_string() && prop && prop->type == UniformType::Sampler2D) {
                if (auto t = Resources::LoadTexture(v.get<std::string>())) m->SetTexture(p.key(), t);
                else ctx.Warn("texture \"" + v.get<std::string>() + "\" not found for " + p.key());
            } else if (v.is_string() || v.is_array()) {
                // ColorValue reads a named member of an object, so the bare value is wrapped under
                // the key "v" first. Colours are tried before vectors: a four-number array becomes
                // a plain vector only when ColorValue turns it down.
                Color c;
                json holder = {{"v", v}};
                if (ColorValue(holder, "v", c, ctx)) m->SetColor(p.key(), c);
                else if (v.is_array() && v.size() == 4 && v[0].is_number())
                    m->SetVector(p.key(), Vector4(v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>()));
            }
        }
    }
    return m;
}

// A path goes through LoadMaterial, so components naming the same path share one Material. An
// inline object builds a new Material on each call. Null means that the key is absent or that the
// material could not be made.
std::shared_ptr<Material> MaterialField(const json& j, const PrefabContext& ctx) {
    auto it = j.find("material");
    if (it == j.end()) return nullptr;
    if (it->is_string()) {
        auto m = LoadMaterial(it->get<std::string>());
        if (!m) ctx.Warn("material \"" + it->get<std::string>() + "\" not found");
        return m;
    }
    if (it->is_object()) return MaterialFromJson(*it, ctx);
    ctx.Warn("\"material\" is neither a path nor a material");
    return nullptr;
}

// The position in `names` is cast straight to the enum, so a table must list its names in the
// order of the enum's values. "Center" is entry 1 of kAlignments and becomes the alignment with
// value 1. An unknown name warns and leaves `out` as it was.
template <class E, std::size_t N>
void EnumField(const json& j, const char* key, E& out, const char* const (&names)[N], const PrefabContext& ctx) {
    std::string s;
    if (!String(j, key, s, ctx)) return;
    for (std::size_t i = 0; i < N; ++i)
        if (s == names[i]) {
            out = static_cast<E>(i);
            return;
        }
    ctx.Warn(std::string("unknown ") + key + " \"" + s + "\"");
}

// Rows from top to bottom, three columns each, so the index is row * 3 + column: "MiddleRight" is
// 1 * 3 + 2 = 5. EnumField depends on this order.
constexpr const char* kAnchors[] = {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                    "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};
constexpr const char* kAlignments[] = {"Left", "Center", "Right"};
constexpr const char* kLightTypes[] = {"Directional", "Point", "Spot"};

// Entries of the wrong shape are passed over without a warning; only the triangle list is checked
// as a whole, against the vertices that were kept.
std::shared_ptr<Mesh> CustomMesh(const json& j, const PrefabContext& ctx) {
    auto m = std::make_shared<Mesh>();
    m->name = "custom";
    std::vector<Vector3> v;
    std::vector<Vector2> uv;
    std::vector<int> tri;
    if (auto it = j.find("vertices"); it != j.end() && it->is_array())
        for (const json& p : *it)
            if (p.is_array() && p.size() == 3 && p[0].is_number())
                v.emplace_back(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
    if (auto it = j.find("uv"); it != j.end() && it->is_array())
        for (const json& p : *it)
            if (p.is_array() && p.size() == 2 && p[0].is_number()) uv.emplace_back(p[0].get<float>(), p[1].get<float>());
    if (auto it = j.find("triangles"); it != j.end() && it->is_array())
        for (const json& i : *it)
            if (i.is_number_integer()) tri.push_back(i.get<int>());
    // With 4 vertices the indices 0 to 3 pass, and [0, 1, 4] empties the whole list, not just that
    // triangle. An absent or empty list passes both tests and gives a mesh with vertices only.
    bool inRange = std::all_of(tri.begin(), tri.end(), [&](int i) { return i >= 0 && i < int(v.size()); });
    if (!inRange || tri.size() % 3 != 0) {
        ctx.Warn("custom mesh triangles do not fit its vertices; mesh left empty");
        tri.clear();
    }
    // Counted before the move below, which leaves `v` without its contents. UVs are set only when
    // there is one for each vertex; otherwise the mesh goes without them.
    std::size_t n = v.size();
    m->SetVertices(std::move(v));
    if (uv.size() == n) m->SetUVs(std::move(uv));
    m->SetTriangles(tri);
    return m;
}

// SetEnabled is called only when the key gave a value, so a component whose JSON does not mention
// it keeps its own initial state.
void ReadEnabled(Component& c, const json& j, const PrefabContext& ctx) {
    bool enabled = true;
    if (Bool(j, "enabled", enabled, ctx)) c.SetEnabled(enabled);
}

// Each parser adds its component first and then writes the JSON values over the fields in place,
// so a key that is left out keeps the component's default.
void RegisterParsers() {
    ComponentFactory::Register("MeshFilter", [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* f = o.AddComponent<MeshFilter>();
        std::string kind = "quad";
        String(j, "mesh", kind, ctx);
        Vector2 size(1, 1);
        Vec2(j, "size", size, ctx);
        // Only a quad uses both numbers of "size". For a circle the second one is the thickness of
        // the ring: [1, 0.05] gives a band from 0.475 to 0.525 around the radius 0.5. Exactly 1 is
        // the value when "size" is absent, so it counts as not given and the thickness is 0.02.
        if (kind == "quad") f->sharedMesh = Mesh::Quad(size.x, size.y);
        else if (kind == "sphere") f->sharedMesh = Mesh::Sphere();
        else if (kind == "circle") f->sharedMesh = Mesh::Circle(0.5f, 96, size.y != 1 ? size.y : 0.02f);
        else if (kind == "custom") f->sharedMesh = CustomMesh(j, ctx);
        else ctx.Warn("unknown mesh kind \"" + kind + "\"");
    });
    ComponentFactory::Register("MeshRenderer", [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* r = o.AddComponent<MeshRenderer>();
        r->sharedMaterial = MaterialField(j, ctx);
        ReadEnabled(*r, j, ctx);
    });
    ComponentFactory::Register("LineRenderer", [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* r = o.AddComponent<LineRenderer>();
        r->sharedMaterial = MaterialField(j, ctx);
        // Without a "positions" array SetPositions is not called at all; an empty array does call
        // it, with no points.
        if (auto it = j.find("positions"); it != j.end() && it->is_array()) {
            std::vector<Vector3> pts;
            for (const json& p : *it)
                if (p.is_array() && p.size() == 3 && p[0].is_number())
                    pts.emplace_back(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
            r->SetPositions(pts);
        }
        // "width" is applied before "startWidth" and "endWidth", and "color" before its two ends,
        // so the more specific key has the last word. Reversing the order would let the general
        // one overwrite it.
        float w = 0;
        if (Float(j, "width", w, ctx)) r->SetWidth(w);
        if (Float(j, "startWidth", w, ctx)) r->SetStartWidth(w);
        if (Float(j, "endWidth", w, ctx)) r->SetEndWidth(w);
        Color c;
        if (ColorValue(j, "color", c, ctx)) r->SetColors(c);
        if (ColorValue(j, "startColor", c, ctx)) r->SetStartColor(c);
        if (ColorValue(j, "endColor", c, ctx)) r->SetEndColor(c);
        bool b = false;
        if (Bool(j, "useWorldSpace", b, ctx)) r->SetUseWorldSpace(b);
        if (Bool(j, "loop", b, ctx)) r->SetLoop(b);
        ReadEnabled(*r, j, ctx);
    });
    ComponentFactory::Register("TextMesh", [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* t = o.AddComponent<TextMesh>();
        String(j, "text", t->text, ctx);
        Int(j, "fontSize", t->fontSize, ctx);
        Float(j, "characterSize", t->characterSize, ctx);
        Float(j, "lineSpacing", t->lineSpacing, ctx);
        EnumField(j, "anchor", t->anchor, kAnchors, ctx);
        EnumField(j, "alignment", t->alignment, kAlignments, ctx);
        ColorValue(j, "color", t->color, ctx);
        Bool(j, "richText", t->richText, ctx);
    });
    ComponentFactory::Register("Camera", [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* c = o.AddComponent<Camera>();
        Float(j, "fieldOfView", c->fieldOfView, ctx);
        Float(j, "nearClipPlane", c->nearClipPlane, ctx);
        Float(j, "farClipPlane", c->farClipPlane, ctx);
        ColorValue(j, "backgroundColor", c->backgroundColor, ctx);
        Float(j, "depth", c->depth, ctx);
    });
    ComponentFactory::Register("Light", [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* l = o.AddComponent<Light>();
        // The key is "lightType" because "type" already names the component itself.
        EnumField(j, "lightType", l->type, kLightTypes, ctx);
        ColorValue(j, "color", l->color, ctx);
        Float(j, "intensity", l->intensity, ctx);
    });
}

// The cache holds a strong reference, so a loaded material lives on when no component uses it. A
// null entry stands for a look-up that failed. The transparent comparator lets LoadMaterial search
// by string_view without building a string.
std::map<std::string, std::shared_ptr<Material>, std::less<>>& MaterialCache() {
    static std::map<std::string, std::shared_ptr<Material>, std::less<>> cache;
    return cache;
}
}  // namespace

namespace render_detail {
// Drops only the null entries, so materials already handed out stay the ones later look-ups
// return. erase gives the next position itself, which is why the iterator advances only in the
// other branch.
void ForgetMissingMaterials() {
    auto& cache = MaterialCache();
    for (auto it = cache.begin(); it != cache.end();) it = it->second ? std::next(it) : cache.erase(it);
}
}  // namespace render_detail

// Callers get the cached object, not a copy: a property changed through one of them shows wherever
// the same path is used. Copy the Material first to vary it.
std::shared_ptr<Material> LoadMaterial(std::string_view path) {
    auto& cache = MaterialCache();
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::string text;
    std::shared_ptr<Material> m;
    std::string file = std::string(path) + ".json";
    PrefabContext ctx(file);
    if (!Resources::ReadText(file, text)) {
        Log::Warning("material \"" + std::string(path) + "\" not found");
    } else {
        // The last argument turns exceptions off: a syntax error gives a discarded value, which is
        // tested next, instead of a throw.
        json doc = json::parse(text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) ctx.Warn("not a material document");
        else m = MaterialFromJson(doc, ctx);
        // A "name" in the document wins; the path is only the fallback.
        if (m && m->name.empty()) m->name = std::string(path);
    }
    // Failures are remembered too (until the asset folders change): a missing material is looked for once.
    cache.emplace(std::string(path), m);
    return m;
}

// Has to run before prefabs with these components are read or textures are loaded by path. Further
// calls return at once, so the parsers are registered once.
void RegisterRenderResources() {
    static bool done = false;
    if (done) return;
    done = true;
    Resources::SetTextureLoader([](const std::string& file) { return Texture2D::LoadPng(file); });
    RegisterParsers();
}

}  // namespace skymap
