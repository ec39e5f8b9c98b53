// Where frames go: a headless EGL context (surfaceless Mesa, no display or GPU needed) or an SDL2
// window with an OpenGL ES 3 context. The renderer draws the same way into either; only Present differs.
#pragma once

#include <memory>
#include <string>

namespace skymap {

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual bool MakeCurrent() = 0;
    // Shows the finished frame held in the renderer's framebuffer `fbo` (headless: nothing to do;
    // 0 when the frame was drawn straight into the window).
    virtual void Present(unsigned fbo, int width, int height) = 0;
    // True when frames may be drawn straight into framebuffer 0, the window's own, which saves a
    // full-screen copy a frame.
    virtual bool drawsToWindow() const { return false; }
    // Drawable size in pixels (the window's may change when it is resized).
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool headless() const = 0;
    // The SDL_Window* of a window backend, for the app's event loop; null when headless.
    virtual void* nativeWindow() const { return nullptr; }
};

// Null with `error` filled when no context can be made.
std::unique_ptr<RenderBackend> CreateHeadlessBackend(int width, int height, std::string* error = nullptr);
std::unique_ptr<RenderBackend> CreateWindowBackend(const std::string& title, int width, int height,
                                                   std::string* error = nullptr);

}  // namespace skymap
