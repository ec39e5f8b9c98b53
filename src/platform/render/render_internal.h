// Internal to the render area: resource ids shared between the CPU objects and the GPU mirror.
#pragma once

#include "platform/render/render.h"

#include <cstdint>
#include <vector>

namespace skymap {

namespace render_detail {
std::uint32_t NextResourceId();
// Ids of meshes and textures destroyed since the renderer last looked; their GPU objects are freed
// at the start of the next frame (the destructor may run with no context current).
std::vector<std::uint32_t>& ReleasedIds();
const Vector4* GlobalVector(int id);
Texture2D* GlobalTexture(int id);
}  // namespace render_detail

class RenderCache {
public:
    static std::uint32_t Id(const Mesh& m) { return m.id_; }
    static std::uint32_t Id(const Texture2D& t) { return t.id_; }
    static std::uint32_t Id(const Shader& s) { return s.id_; }
};

}  // namespace skymap
