// CPU side of the render resources: everything here works without a GL context.
#include "platform/render/render.h"
#include "platform/render/render_internal.h"
#include "platform/core/log.h"
#include "platform/render/png.h"
#include "platform/ui/resources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unordered_map>

namespace skymap {

// ---- property ids ----
namespace {
// Looked up by string_view as it is: no key string to build, so a lookup allocates nothing and
// still works while the process exits (a renderer held in a static clears its values then).
struct NameHash {
    using is_transparent = void;
    // Stored std::string keys convert to string_view here, so a key and a looked-up view with the
    // same text hash alike. The map needs both this hash and std::equal_to<> to be transparent for
    // find to accept a view.
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
// The two containers mirror each other: names[id] is the text whose entry in `ids` is id. Both
// grow together and nothing is removed, so an id stays valid for the whole run.
struct PropertyRegistry {
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> ids;
    std::vector<std::string> names;
};
PropertyRegistry& Properties() {
    static PropertyRegistry r;
    return r;
}
}  // namespace

// Ids are handed out densely from 0 in order of first use: the third distinct name gets 2. They
// depend on the order of calls, so they must not be stored between runs.
int PropertyToID(std::string_view name) {
    auto& r = Properties();
    auto it = r.ids.find(name);
    if (it != r.ids.end()) return it->second;
    int id = int(r.names.size());
    r.names.emplace_back(name);
    r.ids.emplace(std::string(name), id);
    return id;
}

// An id out of range, negative ones included, gives the empty string. The reference points into a
// vector that may move when a new name is registered, so copy it to keep it.
const std::string& PropertyName(int id) {
    static const std::string empty;
    auto& r = Properties();
    return id >= 0 && std::size_t(id) < r.names.size() ? r.names[std::size_t(id)] : empty;
}

namespace render_detail {
// One counter serves meshes, textures and shaders, so an id is not shared between kinds, and the
// list of released ids can mix meshes and textures. Counting starts at 1, which leaves 0 unused.
std::uint32_t NextResourceId() {
    static std::uint32_t next = 1;
    return next++;
}
std::vector<std::uint32_t>& ReleasedIds() {
    // Never destroyed: textures held by other statics may die after it at exit.
    static auto* ids = new std::vector<std::uint32_t>();
    return *ids;
}
}  // namespace render_detail

// ---- asset folders ----
namespace {
std::vector<std::string>& Folders() {
    static std::vector<std::string> f;
    return f;
}
// The S_ISREG test keeps a directory that happens to have the asset's name from counting as found.
bool FileExists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
// Binary mode keeps line ends as they are in the file. False means that the file could not be
// opened; an empty file is a success with empty text.
bool ReadText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}
}  // namespace

namespace render_detail {
// Declared here because SetRenderAssetFolders needs them before their definitions: the shader one
// is further down, the material one in render_prefab.cpp.
void ForgetMissingShaders();
void ForgetMissingMaterials();
}  // namespace render_detail

// Only remembered failures are dropped. Shaders and materials that were found stay cached, even if
// the new folders hold other files under the same names.
void SetRenderAssetFolders(std::vector<std::string> folders) {
    Folders() = std::move(folders);
    // New folders may hold what the old ones lacked.
    render_detail::ForgetMissingShaders();
    render_detail::ForgetMissingMaterials();
}
const std::vector<std::string>& RenderAssetFolders() { return Folders(); }

// Absolute paths and anything with ".." are turned down, so a name cannot lead out of the asset
// folders. The test is on the text alone: "a..b.png" is refused too. An empty result means not
// found.
std::string FindAssetFile(std::string_view relativePath) {
    if (relativePath.empty() || relativePath.front() == '/' || relativePath.find("..") != std::string_view::npos) return {};
    // The resource roots first (the module sets them), then any folders given to the render area.
    std::string viaResources = Resources::FindFile(relativePath);
    if (!viaResources.empty()) return viaResources;
    // The first folder that has the file wins, so the order given to SetRenderAssetFolders is the
    // order of precedence.
    for (const auto& f : Folders()) {
        std::string p = f + "/" + std::string(relativePath);
        if (FileExists(p)) return p;
    }
    return {};
}

// ---- Texture2D ----
Texture2D::Texture2D(int width, int height, TextureFormat format)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), format_(format),
      pixels_(std::size_t(width_) * height_ * (format == TextureFormat::R8 ? 1 : 4), 255),
      id_(render_detail::NextResourceId()) {}

Texture2D::~Texture2D() { render_detail::ReleasedIds().push_back(id_); }

// Reads only the size, so a texture can be laid out before its pixels are needed; Decode fetches
// them on first use. The 1 × 1 texture made here is a shell whose size and pixels are replaced. A
// file whose size cannot be read gives null.
std::shared_ptr<Texture2D> Texture2D::LoadPng(const std::string& path, std::string* error) {
    int w = 0, h = 0;
    if (!ReadPngSize(path, w, h, error)) return nullptr;
    auto t = std::make_shared<Texture2D>(1, 1);
    t->width_ = w;
    t->height_ = h;
    t->pixels_.clear();
    t->source_ = path;
    t->decoded_ = false;
    t->name = path;
    return t;
}

void Texture2D::Decode() const {
    if (decoded_) return;
    // Set before the attempt, so a file that fails is tried and logged once and not again at every
    // access.
    decoded_ = true;
    ImageRGBA img;
    std::string error;
    // The size was already given out by LoadPng, and pixel indices are computed from it. If a 64 ×
    // 64 file has become 32 × 32 since, its pixels would be too few for GetPixel(63, 63), so it is
    // treated as a failure.
    if (ReadPng(source_, img, &error) && img.width == width_ && img.height == height_) {
        pixels_ = std::move(img.pixels);
        return;
    }
    Log::Warning("Texture2D: " + (error.empty() ? source_ + " changed size" : error));
    // Transparent black in the promised size, so that indexing still works after a failure.
    pixels_.assign(std::size_t(width_) * height_ * 4, 0);
}

// Only textures with a source file can give up their pixels, since Decode can read them again; for
// others the memory is the only copy. Changes made by SetPixel are not in the file and so do not
// come back.
void Texture2D::ReleaseFilePixels() const {
    if (source_.empty() || !decoded_) return;
    // Swapping with an empty temporary returns the memory; clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(pixels_);
    decoded_ = false;
}

// Depends on the constructor filling new pixels with 255. One instance is shared by all callers,
// so writing to it would change it for each of them.
std::shared_ptr<Texture2D> Texture2D::White() {
    static std::shared_ptr<Texture2D> white = [] {
        auto t = std::make_shared<Texture2D>(4, 4);
        t->name = "white";
        return t;
    }();
    return white;
}

void Texture2D::SetPixel(int x, int y, Color32 c) {
    // Writes outside the texture are ignored, while GetPixel moves such coordinates to the nearest
    // edge.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // A file texture has no pixels until it is decoded, and the indexing below needs them in
    // place.
    pixels();
    // A one-channel texture stores just the alpha; GetPixel returns it with white as the colour.
    if (format_ == TextureFormat::R8) {
        pixels_[std::size_t(y) * width_ + x] = c.a;
        return;
    }
    // Rows follow each other without padding, four bytes a pixel: in a texture 4 wide, (1, 2)
    // starts at byte (2 * 4 + 1) * 4 = 36.
    std::uint8_t* p = &pixels_[(std::size_t(y) * width_ + x) * 4];
    p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a;
}

Color32 Texture2D::GetPixel(int x, int y) const {
    // The constructor keeps both sides at 1 or more, so the upper bound is not below the lower
    // one, as std::clamp requires.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    Decode();
    if (format_ == TextureFormat::R8) {
        std::uint8_t v = pixels_[std::size_t(y) * width_ + x];
        return {255, 255, 255, v};
    }
    const std::uint8_t* p = &pixels_[(std::size_t(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// ---- Mesh ----
Mesh::Mesh() : id_(render_detail::NextResourceId()) {}
// The copy gets an id of its own: with a shared one, destroying either mesh would release the GPU
// objects of both. The version and the cached triangle view are not carried over.
Mesh::Mesh(const Mesh& o)
    : name(o.name), vertices_(o.vertices_), uv_(o.uv_), colors_(o.colors_), normals_(o.normals_),
      indices_(o.indices_), topology_(o.topology_), bounds_(o.bounds_), id_(render_detail::NextResourceId()) {}
Mesh::~Mesh() { render_detail::ReleasedIds().push_back(id_); }

// Refills one buffer on each call, so it costs a full copy, and a reference from an earlier call
// shows the new contents.
const std::vector<int>& Mesh::triangles() const {
    trianglesView_.assign(indices_.begin(), indices_.end());
    return trianglesView_;
}

// Going from 4 to 6 vertices clears UVs, colours and normals made for 4, while arrays that already
// have 6 entries stay. So set the vertices first and the rest after. Indices are not touched:
// after shrinking a mesh they must be set again.
void Mesh::SetVertices(std::vector<Vector3> v) {
    vertices_ = std::move(v);
    if (uv_.size() != vertices_.size()) uv_.clear();
    if (colors_.size() != vertices_.size()) colors_.clear();
    if (normals_.size() != vertices_.size()) normals_.clear();
    RecalculateBounds();
    ++version_;
}
void Mesh::SetUVs(std::vector<Vector2> uv) { uv_ = std::move(uv); ++version_; }
void Mesh::SetColors(std::vector<Color32> c) { colors_ = std::move(c); ++version_; }
void Mesh::SetColors(const std::vector<Color>& c) {
    colors_.clear();
    colors_.reserve(c.size());
    for (const Color& x : c) colors_.push_back(Color32::FromColor(x));
    ++version_;
}
void Mesh::SetNormals(std::vector<Vector3> n) { normals_ = std::move(n); ++version_; }
// Also puts the topology back to triangles, which an earlier SetIndices may have changed.
void Mesh::SetTriangles(const std::vector<int>& t) {
    indices_.assign(t.begin(), t.end());
    topology_ = MeshTopology::Triangles;
    ++version_;
}
void Mesh::SetIndices(std::vector<std::uint32_t> idx, MeshTopology topology) {
    indices_ = std::move(idx);
    topology_ = topology;
    ++version_;
}
// The name and the topology survive; the other contents go.
void Mesh::Clear() {
    vertices_.clear(); uv_.clear(); colors_.clear(); normals_.clear(); indices_.clear();
    bounds_ = {};
    ++version_;
}
void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    // Starts from a vertex and not from zero, or the box would stretch to the origin for a mesh
    // that lies away from it. For x from -1 to 3 the centre is 1 and the extent, half the size, is
    // 2.
    Vector3 lo = vertices_[0], hi = vertices_[0];
    for (const Vector3& v : vertices_) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    bounds_.center = (lo + hi) * 0.5f;
    bounds_.extents = (hi - lo) * 0.5f;
}

std::shared_ptr<Mesh> Mesh::Quad(float w, float h) {
    auto m = std::make_shared<Mesh>();
    m->name = "Quad";
    float x = w * 0.5f, y = h * 0.5f;
    // Corners in the order bottom left, bottom right, top left, top right; the UVs and the
    // triangles below count on it.
    m->SetVertices({{-x, -y, 0}, {x, -y, 0}, {-x, y, 0}, {x, y, 0}});
    m->SetUVs({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    m->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    m->SetTriangles({0, 3, 1, 3, 0, 2});
    return m;
}

// Builds a grid of (rings + 1) * (segments + 1) vertices with radius 0.5. The last column repeats
// the positions of the first because the seam needs both u = 0 and u = 1.
std::shared_ptr<Mesh> Mesh::Sphere(int segments, int rings) {
    auto m = std::make_shared<Mesh>();
    m->name = "Sphere";
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<int> t;
    for (int r = 0; r <= rings; ++r) {
        // Runs from the south pole to the north pole: with 4 rings, r = 1 gives PI * (0.25 - 0.5),
        // which is -45 degrees.
        float lat = Mathf::PI * (float(r) / rings - 0.5f);
        for (int s = 0; s <= segments; ++s) {
            float lon = 2 * Mathf::PI * float(s) / segments;
            Vector3 d(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
            v.push_back(d * 0.5f);
            // The direction has length 1, so it serves as the normal as it is, before the scaling
            // to the radius.
            n.push_back(d);
            uv.push_back({float(s) / segments, float(r) / rings});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // `a` is a grid cell's lower corner and `b` the one above it, a full row of segments +
            // 1 further on. With 4 segments, r = 1 and s = 2 give a = 7 and b = 12, so the
            // triangles are 7, 12, 8 and 8, 12, 13.
            int a = r * (segments + 1) + s, b = a + segments + 1;
            t.insert(t.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUVs(std::move(uv));
    m->SetTriangles(t);
    return m;
}

// Makes a flat ring in the xy plane, not a filled disc. The thickness is split evenly about the
// radius: 0.5 with 0.02 runs from 0.49 to 0.51. u goes round the ring, v from the inner edge (0)
// to the outer (1).
std::shared_ptr<Mesh> Mesh::Circle(float radius, int segments, float thickness) {
    auto m = std::make_shared<Mesh>();
    m->name = "Circle";
    std::vector<Vector3> v;
    std::vector<Vector2> uv;
    std::vector<int> t;
    for (int s = 0; s <= segments; ++s) {
        float a = 2 * Mathf::PI * float(s) / segments;
        Vector3 d(std::cos(a), std::sin(a), 0);
        v.push_back(d * (radius - thickness * 0.5f));
        v.push_back(d * (radius + thickness * 0.5f));
        uv.push_back({float(s) / segments, 0});
        uv.push_back({float(s) / segments, 1});
    }
    for (int s = 0; s < segments; ++s) {
        // Each step added an inner and an outer vertex, so step s owns 2s and 2s + 1: s = 3 gives
        // the triangles 6, 7, 8 and 8, 7, 9. The extra step at the end closes the ring without
        // wrapping indices.
        int a = s * 2;
        t.insert(t.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
    }
    m->SetVertices(std::move(v));
    m->SetUVs(std::move(uv));
    m->SetTriangles(t);
    return m;
}

// ---- Shader ----
namespace {
// Owns the shaders, so the raw pointers given out by Find stay valid while it does. A null entry
// is a failed look-up.
std::map<std::string, std::unique_ptr<Shader>, std::less<>>& ShaderRegistry() {
    static std::map<std::string, std::unique_ptr<Shader>, std::less<>> r;
    return r;
}

// Keyed by the ids from PropertyToID, the same ones materials use. A texture set here is kept
// alive until it is replaced or the globals are cleared.
struct GlobalValues {
    std::unordered_map<int, Vector4> vectors;
    std::unordered_map<int, std::shared_ptr<Texture2D>> textures;
};
GlobalValues& Globals() {
    static GlobalValues g;
    return g;
}

bool ParseUniformType(const std::string& t, UniformType& out) {
    static const std::pair<const char*, UniformType> kTypes[] = {
        {"float", UniformType::Float}, {"int", UniformType::Int}, {"vec2", UniformType::Vec2},
        {"vec3", UniformType::Vec3}, {"vec4", UniformType::Vec4}, {"mat4", UniformType::Mat4},
        {"sampler2D", UniformType::Sampler2D},
    };
    for (const auto& [name, type] : kTypes)
        if (t == name) { out = type; return true; }
    return false;
}

// Declarations of the form "uniform [precision] TYPE NAME; // = a b c d" (the default belongs to the
// line's last declaration).
void ParseUniforms(const std::string& src, std::vector<ShaderProperty>& out) {
    std::istringstream in(src);
    std::string line;
    while (std::getline(in, line)) {
        // Declarations are read only from the part before "//", so one that is commented out makes
        // no property. A statement also has to end with its semicolon on the same line to be seen.
        std::string code = line.substr(0, line.find("//"));
        auto eq = line.find("// =");
        std::size_t start = 0;
        std::vector<std::string> statements;
        while (start < code.size()) {
            std::size_t semi = code.find(';', start);
            if (semi == std::string::npos) break;
            statements.push_back(code.substr(start, semi - start));
            start = semi + 1;
        }
        for (std::size_t k = 0; k < statements.size(); ++k) {
            std::istringstream ls(statements[k]);
            std::string word, type, name;
            ls >> word;
            if (word != "uniform") continue;
            ls >> type;
            if (type == "highp" || type == "mediump" || type == "lowp") ls >> type;
            ls >> name;
            UniformType ut;
            // Arrays and types outside the table get no property.
            if (name.empty() || name.find('[') != std::string::npos || !ParseUniformType(type, ut)) continue;
            ShaderProperty p{PropertyToID(name), name, ut, Vector4(0, 0, 0, 0)};
            if (ut == UniformType::Sampler2D) p.defaultValue = Vector4(1, 1, 1, 1);
            if (eq != std::string::npos && k + 1 == statements.size()) {
                // Skips the four characters of "// =" and reads up to four numbers; those not
                // given stay 0.
                std::istringstream dv(line.substr(eq + 4));
                float f[4] = {0, 0, 0, 0};
                int n = 0;
                while (n < 4 && dv >> f[n]) ++n;
                // A single number fills all components of a wider type: "// = 0.5" gives (0.5,
                // 0.5, 0.5, 0.5) for a vec3 but (0.5, 0, 0, 0) for a float.
                if (n == 1 && ut != UniformType::Float && ut != UniformType::Int) f[1] = f[2] = f[3] = f[0];
                p.defaultValue = Vector4(f[0], f[1], f[2], f[3]);
            }
            // The first declaration of a name wins. The constructor parses the vertex source
            // first, so for a uniform declared in both stages the default in the vertex source
            // counts.
            bool seen = false;
            for (const auto& q : out) seen |= q.id == p.id;
            if (!seen) out.push_back(p);
        }
    }
}
}  // namespace

Shader::Shader(std::string name, std::string vertex, std::string fragment)
    : name_(std::move(name)), vertex_(std::move(vertex)), fragment_(std::move(fragment)),
      id_(render_detail::NextResourceId()) {
    ParseUniforms(vertex_, properties_);
    ParseUniforms(fragment_, properties_);
    // Render state comes from a line in the fragment source such as "// render: queue=3000
    // blend=alpha zwrite=off". The 10 is the length of the marker. When no newline follows, the
    // count is huge and substr stops at the end of the text. Keys left out keep the member
    // defaults, and unknown keys are ignored.
    auto pos = fragment_.find("// render:");
    if (pos != std::string::npos) {
        std::istringstream ls(fragment_.substr(pos + 10, fragment_.find('\n', pos) - pos - 10));
        std::string kv;
        while (ls >> kv) {
            auto eq = kv.find('=');
            if (eq == std::string::npos) continue;
            std::string k = kv.substr(0, eq), v = kv.substr(eq + 1);
            if (k == "queue") renderQueue = std::atoi(v.c_str());
            else if (k == "blend") blend = v == "alpha" ? BlendMode::Alpha : v == "add" ? BlendMode::Additive
                                         : v == "premultiplied" ? BlendMode::Premultiplied : BlendMode::Off;
            else if (k == "zwrite") zWrite = v != "off";
            else if (k == "ztest") zTest = v != "always";
            else if (k == "cull") cull = v == "back";
        }
    }
}

const ShaderProperty* Shader::FindProperty(int id) const {
    for (const auto& p : properties_)
        if (p.id == id) return &p;
    return nullptr;
}

// Both stages must be found and read, or the result is null. The registry owns the shader, so
// callers must not delete it.
Shader* Shader::Find(std::string_view name) {
    auto& reg = ShaderRegistry();
    auto it = reg.find(name);
    if (it != reg.end()) return it->second.get();
    std::string base = "shaders/" + std::string(name);
    std::string vp = FindAssetFile(base + ".vert"), fp = FindAssetFile(base + ".frag");
    std::string vs, fs;
    std::unique_ptr<Shader> s;
    if (!vp.empty() && !fp.empty() && ReadText(vp, vs) && ReadText(fp, fs))
        s.reset(new Shader(std::string(name), std::move(vs), std::move(fs)));
    // A failed look-up is remembered too, until the asset folders change.
    Shader* raw = s.get();
    reg.emplace(std::string(name), std::move(s));
    return raw;
}

namespace render_detail {
// A null entry has given out nothing but null, so erasing it leaves no pointer dangling. Loaded
// shaders must stay, since materials point at them.
void ForgetMissingShaders() {
    auto& reg = ShaderRegistry();
    for (auto it = reg.begin(); it != reg.end();) it = it->second ? std::next(it) : reg.erase(it);
}
}  // namespace render_detail

// Later calls to Find with this name return the new shader. Materials made earlier keep the old
// one until SetShader is called on them.
Shader* Shader::FromSource(const std::string& name, const std::string& vertex, const std::string& fragment) {
    auto& slot = ShaderRegistry()[name];
    // Materials may still point at a replaced shader; keep the old one alive for the run.
    static std::vector<std::unique_ptr<Shader>> retired;
    if (slot) retired.push_back(std::move(slot));
    slot.reset(new Shader(name, vertex, fragment));
    return slot.get();
}

// The number goes into all four components, so GetGlobalFloat can read it back from x.
void Shader::SetGlobalFloat(std::string_view n, float v) { Globals().vectors[PropertyToID(n)] = Vector4(v, v, v, v); }
void Shader::SetGlobalVector(std::string_view n, Vector4 v) { Globals().vectors[PropertyToID(n)] = v; }
void Shader::SetGlobalColor(std::string_view n, Color c) { SetGlobalVector(n, Vector4(c.r, c.g, c.b, c.a)); }
void Shader::SetGlobalTexture(std::string_view n, std::shared_ptr<Texture2D> t) {
    Globals().textures[PropertyToID(n)] = std::move(t);
}
float Shader::GetGlobalFloat(std::string_view n) { return GetGlobalVector(n).x; }
// Asking for a name that was not set gives a default Vector4; use render_detail::GlobalVector
// where unset must be told apart. The look-up registers the name's id as a side effect.
Vector4 Shader::GetGlobalVector(std::string_view n) {
    auto& g = Globals().vectors;
    auto it = g.find(PropertyToID(n));
    return it == g.end() ? Vector4() : it->second;
}
void Shader::ClearGlobalsForTests() {
    Globals().vectors.clear();
    Globals().textures.clear();
}

namespace render_detail {
const Vector4* GlobalVector(int id) {
    auto& g = Globals().vectors;
    auto it = g.find(id);
    return it == g.end() ? nullptr : &it->second;
}
// A name set to a null texture looks the same as one not set. The pointer is borrowed from the
// globals and is good until that entry is replaced or cleared.
Texture2D* GlobalTexture(int id) {
    auto& g = Globals().textures;
    auto it = g.find(id);
    return it == g.end() ? nullptr : it->second.get();
}
}  // namespace render_detail

// ---- Material ----
Material::Material(Shader* shader) : shader_(shader), renderQueue_(shader ? shader->renderQueue : 2000) {}
// Values are copied, so the two materials can change independently, but the textures in them are
// shared.
Material::Material(const Material& o)
    : name(o.name), shader_(o.shader_), renderQueue_(o.renderQueue_), values_(o.values_) {}
Material::~Material() = default;

// Takes the new shader's queue and so drops one set by SetRenderQueue; set the queue after the
// shader. Property values stay, as they are keyed by id and not by shader.
void Material::SetShader(Shader* shader) {
    shader_ = shader;
    renderQueue_ = shader ? shader->renderQueue : 2000;
}

const Material::Value* Material::FindValue(int id) const {
    for (const auto& v : values_)
        if (v.id == id) return &v;
    return nullptr;
}
// Finds the entry or adds one, so an id appears at most once. Adding can move the vector, so the
// reference must be used before the next call, as the setters do.
Material::Value& Material::Slot(int id) {
    for (auto& v : values_)
        if (v.id == id) return v;
    values_.push_back(Value{id, Vector4(), nullptr, false});
    return values_.back();
}
void Material::SetFloat(int id, float f) {
    Value& v = Slot(id);
    v.v = Vector4(f, f, f, f);
    v.isTexture = false;
}
void Material::SetVector(int id, Vector4 x) {
    Value& v = Slot(id);
    v.v = x;
    v.isTexture = false;
}
// An id holds either a number or a texture, and the last setter decides which: after SetFloat on
// the same id, GetTexture returns null.
void Material::SetTexture(int id, std::shared_ptr<Texture2D> t) {
    Value& v = Slot(id);
    v.texture = std::move(t);
    v.isTexture = true;
}
float Material::GetFloat(int id) const { return GetVector(id).x; }
// The material's own value comes first, then the default from the shader source, then a default
// Vector4. Global values are not looked at here.
Vector4 Material::GetVector(int id) const {
    if (const Value* v = FindValue(id); v && !v->isTexture) return v->v;
    if (shader_)
        if (const ShaderProperty* p = shader_->FindProperty(id)) return p->defaultValue;
    return Vector4();
}
std::shared_ptr<Texture2D> Material::GetTexture(int id) const {
    const Value* v = FindValue(id);
    return v && v->isTexture ? v->texture : nullptr;
}

// ---- camera projection ----
Matrix4x4 CameraProjection::worldToCamera() const {
    // cameraToWorld is left-handed with z pointing forward, while GL cameras look along -z, so z
    // is flipped after the inverse: a point 5 units ahead ends up at z = -5.
    return Matrix4x4::Scale(Vector3(1, 1, -1)) * Matrix4x4::Inverse(cameraToWorld);
}
Matrix4x4 CameraProjection::projection() const {
    return Matrix4x4::Perspective(fieldOfView, aspect(), nearClip, farClip);
}
// x and y are pixels; z is still the distance in front of the camera, which ScreenToWorldPoint
// needs to go back.
Vector3 CameraProjection::WorldToScreenPoint(Vector3 world) const {
    Vector3 v = WorldToViewportPoint(world);
    return {v.x * float(pixelWidth), v.y * float(pixelHeight), v.z};
}
Vector3 CameraProjection::WorldToViewportPoint(Vector3 world) const {
    Vector3 c = Matrix4x4::Inverse(cameraToWorld).MultiplyPoint3x4(world);  // left-handed camera space
    float t = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    // A point in the camera's own plane would divide by zero; the tiny depth gives very large
    // coordinates instead.
    if (c.z == 0) c.z = 1e-20f;
    // With a 90 degree field of view t is 1; at aspect 1 the camera-space point (1, 0, 2) gives nx
    // = 0.5 and so viewport x = 0.75. Behind the camera z is negative and the position comes out
    // mirrored, so check z before using x and y.
    float nx = c.x / (c.z * t * aspect()), ny = c.y / (c.z * t);
    return {(nx + 1) * 0.5f, (ny + 1) * 0.5f, c.z};
}
// Undoes WorldToScreenPoint: on an 800 × 800 target with a 90 degree field of view, x = 600 at
// depth 2 gives nx = 0.5 and a camera-space x of 1. At depth 0 every pixel maps to the camera's
// position.
Vector3 CameraProjection::ScreenToWorldPoint(Vector3 s) const {
    float t = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    // A target without size puts the point on the camera's axis instead of dividing by zero.
    float nx = pixelWidth > 0 ? 2 * s.x / float(pixelWidth) - 1 : 0;
    float ny = pixelHeight > 0 ? 2 * s.y / float(pixelHeight) - 1 : 0;
    Vector3 c(nx * s.z * t * aspect(), ny * s.z * t, s.z);
    return cameraToWorld.MultiplyPoint3x4(c);
}

}  // namespace skymap
