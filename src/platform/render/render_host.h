// Drawing into a GL ES 3 context that belongs to an embedding app: its surface, its framebuffer.
// The renderer's GL objects are made on that context at the first Render, deleted by Release while
// it is current, and forgotten (not deleted) by ContextLost, after which the next Render makes
// everything again. Each Render leaves the app's GL state as it found it (see GlStateGuard).
#pragma once

#include <memory>
#include <string>

namespace skymap {

class Scene;
class Camera;

class HostFramebufferRenderer {
public:
    HostFramebufferRenderer();
    ~HostFramebufferRenderer();   // forgets without deleting: the context may already be gone
    HostFramebufferRenderer(const HostFramebufferRenderer&) = delete;
    HostFramebufferRenderer& operator=(const HostFramebufferRenderer&) = delete;

    // Draws the scene through `camera` into `framebuffer` (0: the default one) of the current context,
    // `width` × `height` pixels from its bottom-left corner. False with `error` when the context
    // cannot be set up (no ES 3, a shader that does not link); nothing of the app's state changes.
    // Without `drawScene` the picture behind the canvases is black (see SceneRenderer::Render).
    bool Render(unsigned framebuffer, int width, int height, Scene& scene, Camera* camera, float time,
                std::string* error = nullptr, bool drawScene = true);
    void Release();       // the context the objects were made on is current
    void ContextLost();   // the objects died with their context
    bool ready() const;   // GL objects exist (a Render succeeded since the last release or loss)

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Saves the GL state the renderer touches, sets the values it assumes, and puts the app's back.
// Listed in include/skymap/skymap.h for skymap_render.
class GlStateGuard {
public:
    GlStateGuard();
    ~GlStateGuard();
    GlStateGuard(const GlStateGuard&) = delete;
    GlStateGuard& operator=(const GlStateGuard&) = delete;

    static constexpr int kTextureUnits = 8;
    static constexpr int kAttributes = 7;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace skymap
