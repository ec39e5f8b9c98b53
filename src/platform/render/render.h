// The render area as the sky-map logic sees it: meshes, materials with named properties and render
// queues, shaders found by name, global shader values, textures, and the camera's projection math.
// GPU objects are created lazily by the renderer on first draw, so everything here works (and is
// testable) without a GL context. Scene components are declared in render_components.h.
//
// Contents: property ids · Texture2D · Mesh · Shader · Material · camera projection · asset folders
#pragma once

#include "platform/core/math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skymap {

class RenderCache;  // the renderer's GPU mirror (render_gl.cpp)

// ---- property ids: look a name up once where a path is hot ----
int PropertyToID(std::string_view name);
const std::string& PropertyName(int id);

// ---- Texture2D ----
enum class TextureFormat { RGBA32, R8 };
enum class FilterMode { Point, Bilinear };
enum class TextureWrapMode { Clamp, Repeat };

class Texture2D {
public:
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32);
    ~Texture2D();
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    // A PNG file; null when it is missing or its header unreadable (the reason goes to `error`).
    // Only the header is read here: the picture is inflated when its pixels are first wanted
    // (mostly when it is first drawn), and the renderer lets the copy go again once it is on the
    // GPU, so pictures never in view cost neither start-up time nor memory. A file that turns out
    // broken then reads as transparent.
    static std::shared_ptr<Texture2D> LoadPng(const std::string& path, std::string* error = nullptr);
    static std::shared_ptr<Texture2D> White();

    int width() const { return width_; }
    int height() const { return height_; }
    TextureFormat format() const { return format_; }
    // Rows top to bottom; 4 bytes per pixel for RGBA32, 1 for R8. Call Apply() after writing.
    std::vector<std::uint8_t>& pixels() { Decode(); source_.clear(); return pixels_; }  // edited: no longer the file's
    const std::vector<std::uint8_t>& pixels() const { Decode(); return pixels_; }
    // For the renderer, once the picture is uploaded: a file's pixels can be read again.
    void ReleaseFilePixels() const;
    bool pixelsInMemory() const { return decoded_; }
    void SetPixel(int x, int y, Color32 c);   // y from the top
    Color32 GetPixel(int x, int y) const;
    void Apply() { ++version_; }
    std::uint32_t version() const { return version_; }

    std::string name;
    FilterMode filterMode = FilterMode::Bilinear;
    // A GL_TEXTURE_2D name that an embedding app owns (its camera picture, bottom row first); when
    // set it is drawn instead of the pixels, which are never uploaded.
    unsigned externalTexture = 0;
    TextureWrapMode wrapMode = TextureWrapMode::Clamp;

private:
    friend class RenderCache;
    void Decode() const;

    int width_, height_;
    TextureFormat format_;
    mutable std::vector<std::uint8_t> pixels_;
    std::string source_;             // the PNG the pixels come from, while they are its own
    mutable bool decoded_ = true;
    std::uint32_t version_ = 1;
    std::uint32_t id_;
};

// ---- Mesh ----
enum class MeshTopology { Triangles, Lines, Points };

struct Bounds {
    Vector3 center, extents;
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
};

class Mesh {
public:
    Mesh();
    ~Mesh();
    Mesh(const Mesh& other);             // copies the data; the copy gets its own GPU buffers
    Mesh& operator=(const Mesh&) = delete;

    std::string name;

    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<Vector2>& uv() const { return uv_; }
    const std::vector<Color32>& colors32() const { return colors_; }
    const std::vector<Vector3>& normals() const { return normals_; }
    const std::vector<std::uint32_t>& indices() const { return indices_; }
    const std::vector<int>& triangles() const;  // the index list as ints (triangle topology)
    int vertexCount() const { return int(vertices_.size()); }
    MeshTopology topology() const { return topology_; }

    // Setting vertices keeps the other channels only when their size still matches.
    void SetVertices(std::vector<Vector3> v);
    void SetUVs(std::vector<Vector2> uv);
    void SetColors(std::vector<Color32> c);   // empty: no vertex colours (white)
    void SetColors(const std::vector<Color>& c);
    void SetNormals(std::vector<Vector3> n);
    void SetTriangles(const std::vector<int>& t);
    void SetIndices(std::vector<std::uint32_t> idx, MeshTopology topology);
    void Clear();
    void RecalculateBounds();
    const Bounds& bounds() const { return bounds_; }
    // Direct access for builders that fill large meshes; call MarkChanged() afterwards.
    std::vector<Vector3>& EditVertices() { return vertices_; }
    std::vector<Vector3>& EditNormals() { return normals_; }
    std::vector<Vector2>& EditUVs() { return uv_; }
    std::vector<Color32>& EditColors() { return colors_; }
    std::vector<std::uint32_t>& EditIndices() { return indices_; }
    void MarkChanged() { ++version_; }
    std::uint32_t version() const { return version_; }

    // Shapes the prefab loader names: a unit quad in the xy plane facing −z (seen from a camera
    // looking along +z), a UV sphere of radius 0.5, a two-point line along +z.
    static std::shared_ptr<Mesh> Quad(float width = 1, float height = 1);
    static std::shared_ptr<Mesh> Sphere(int segments = 32, int rings = 16);
    static std::shared_ptr<Mesh> Circle(float radius = 0.5f, int segments = 96, float thickness = 0.02f);

private:
    friend class RenderCache;
    std::vector<Vector3> vertices_;
    std::vector<Vector2> uv_;
    std::vector<Color32> colors_;
    std::vector<Vector3> normals_;
    std::vector<std::uint32_t> indices_;
    mutable std::vector<int> trianglesView_;
    MeshTopology topology_ = MeshTopology::Triangles;
    Bounds bounds_;
    std::uint32_t version_ = 1;
    std::uint32_t id_;
};

// ---- Shader ----
enum class BlendMode { Off, Alpha, Additive, Premultiplied };
enum class UniformType { Float, Int, Vec2, Vec3, Vec4, Mat4, Sampler2D };

struct ShaderProperty {
    int id;
    std::string name;
    UniformType type;
    Vector4 defaultValue;   // from a trailing "// = a b c d" on the declaration; textures: white
};

// A GLSL ES 3.00 program found by name: `shaders/<name>.vert` and `.frag` under the asset folders.
// The fragment source's first "// render:" line gives the defaults of materials made from it:
//   // render: queue=3000 blend=alpha zwrite=off ztest=lequal cull=off
class Shader {
public:
    // Null when the files are missing (a missing shader is not an error here; callers log as they need).
    static Shader* Find(std::string_view name);
    // A shader from source text (tests, effects built in code); replaces any shader of that name.
    static Shader* FromSource(const std::string& name, const std::string& vertex, const std::string& fragment);

    const std::string& name() const { return name_; }
    const std::string& vertexSource() const { return vertex_; }
    const std::string& fragmentSource() const { return fragment_; }
    const std::vector<ShaderProperty>& properties() const { return properties_; }
    const ShaderProperty* FindProperty(int id) const;
    bool HasProperty(int id) const { return FindProperty(id) != nullptr; }

    int renderQueue = 2000;
    BlendMode blend = BlendMode::Off;
    bool zWrite = true;
    bool zTest = true;
    bool cull = false;

    // Values every shader that declares the name receives, unless its material sets its own.
    static void SetGlobalFloat(std::string_view name, float v);
    static void SetGlobalVector(std::string_view name, Vector4 v);
    static void SetGlobalColor(std::string_view name, Color c);
    static void SetGlobalTexture(std::string_view name, std::shared_ptr<Texture2D> t);
    static float GetGlobalFloat(std::string_view name);
    static Vector4 GetGlobalVector(std::string_view name);
    static void ClearGlobalsForTests();

private:
    friend class RenderCache;
    Shader(std::string name, std::string vertex, std::string fragment);
    std::string name_, vertex_, fragment_;
    std::vector<ShaderProperty> properties_;
    std::uint32_t id_;
};

// ---- Material ----
class Material {
public:
    explicit Material(Shader* shader);
    Material(const Material& other);   // a copy with its own values, same shader
    Material& operator=(const Material&) = delete;
    ~Material();

    std::string name;
    Shader* shader() const { return shader_; }
    void SetShader(Shader* shader);  // keeps values; the render queue follows the new shader

    // "Has the property": the shader declares it.
    bool HasProperty(std::string_view name) const { return HasProperty(PropertyToID(name)); }
    bool HasProperty(int id) const { return shader_ && shader_->HasProperty(id); }

    void SetFloat(std::string_view name, float v) { SetFloat(PropertyToID(name), v); }
    void SetFloat(int id, float v);
    void SetInt(std::string_view name, int v) { SetFloat(name, float(v)); }
    void SetVector(std::string_view name, Vector4 v) { SetVector(PropertyToID(name), v); }
    void SetVector(int id, Vector4 v);
    void SetColor(std::string_view name, Color c) { SetColor(PropertyToID(name), c); }
    void SetColor(int id, Color c) { SetVector(id, Vector4(c.r, c.g, c.b, c.a)); }
    void SetTexture(std::string_view name, std::shared_ptr<Texture2D> t) { SetTexture(PropertyToID(name), std::move(t)); }
    void SetTexture(int id, std::shared_ptr<Texture2D> t);

    // The material's value, else the shader's default, else 0.
    float GetFloat(std::string_view name) const { return GetFloat(PropertyToID(name)); }
    float GetFloat(int id) const;
    int GetInt(std::string_view name) const { return int(GetFloat(name)); }
    Vector4 GetVector(std::string_view name) const { return GetVector(PropertyToID(name)); }
    Vector4 GetVector(int id) const;
    Color GetColor(std::string_view name) const { return GetColor(PropertyToID(name)); }
    Color GetColor(int id) const { Vector4 v = GetVector(id); return {v.x, v.y, v.z, v.w}; }
    std::shared_ptr<Texture2D> GetTexture(std::string_view name) const { return GetTexture(PropertyToID(name)); }
    std::shared_ptr<Texture2D> GetTexture(int id) const;

    Color color() const { return GetColor("_Color"); }
    void SetColor(Color c) { SetColor("_Color", c); }
    std::shared_ptr<Texture2D> mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::shared_ptr<Texture2D> t) { SetTexture("_MainTex", std::move(t)); }

    int renderQueue() const { return renderQueue_; }
    void SetRenderQueue(int q) { renderQueue_ = q; }

    struct Value {
        int id;
        Vector4 v;
        std::shared_ptr<Texture2D> texture;
        bool isTexture;
    };
    const std::vector<Value>& values() const { return values_; }

private:
    const Value* FindValue(int id) const;
    Value& Slot(int id);
    Shader* shader_;
    int renderQueue_;
    std::vector<Value> values_;
};

// ---- camera projection (left-handed camera space: +z forward, y up) ----
struct CameraProjection {
    Matrix4x4 cameraToWorld = Matrix4x4::identity;  // camera transform without scale
    float fieldOfView = 60;     // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 5000;
    int pixelWidth = 1920;
    int pixelHeight = 1080;

    float aspect() const { return pixelHeight > 0 ? float(pixelWidth) / float(pixelHeight) : 1.f; }
    Matrix4x4 worldToCamera() const;   // GL view matrix (camera looks down −z)
    Matrix4x4 projection() const;
    // Pixels with the origin at the bottom left; z is the depth along the view axis (negative behind).
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // The point at depth `screen.z` along the view axis under the pixel (screen.x, screen.y).
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 WorldToViewportPoint(Vector3 world) const;
};

struct Ray {
    Vector3 origin, direction;
    Vector3 GetPoint(float d) const { return origin + direction * d; }
};

// ---- materials by resource path ----
// "Models/Materials/X" → Models/Materials/X.json: {"shader": NAME, "renderQueue": N, "properties":
// {"_Color": [r,g,b,a] or "#rrggbb", "_Alpha": 1, "_MainTex": "texture/path"}}. The result is the shared
// template (cached); null, with one warning, when the file or its shader is missing.
std::shared_ptr<Material> LoadMaterial(std::string_view path);

// Registers the render area with the resources: the PNG texture loader and the prefab component
// types "MeshFilter", "MeshRenderer", "LineRenderer", "TextMesh", "Camera", "Light". Idempotent.
void RegisterRenderResources();

// ---- asset folders: generated assets first, then the source assets ----
void SetRenderAssetFolders(std::vector<std::string> folders);
const std::vector<std::string>& RenderAssetFolders();
// The first existing file among the folders, or empty.
std::string FindAssetFile(std::string_view relativePath);

}  // namespace skymap

#include "platform/render/render_components.h"
