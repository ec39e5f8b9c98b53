// A window with an OpenGL ES 3 context through SDL2; frames are drawn into the window itself.
// SDL picks GLX's ES profile where the X server has it (Mesa's software path then shows frames
// through shared memory) and EGL otherwise.
#include "platform/render/render_backend.h"

#include <SDL2/SDL.h>

namespace skymap {
namespace {

class SdlBackend final : public RenderBackend {
public:
    ~SdlBackend() override {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    bool Init(const std::string& title, int w, int h, std::string* error) {
        auto fail = [&](const char* what) {
            if (error) *error = std::string(what) + ": " + SDL_GetError();
            return false;
        };
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("SDL video init failed");
        initialised_ = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // Frames are drawn straight into the window, so it carries the depth and stencil the
        // offscreen targets have.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        if (!window_) return fail("no window");
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) return fail("no OpenGL ES 3 context");
        SDL_GL_SetSwapInterval(1);
        return MakeCurrent();
    }

    bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
    bool drawsToWindow() const override { return true; }
    // The frame is already in the window's framebuffer (drawsToWindow).
    void Present(unsigned, int, int) override { SDL_GL_SwapWindow(window_); }
    int width() const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return w;
    }
    int height() const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return h;
    }
    bool headless() const override { return false; }
    void* nativeWindow() const override { return window_; }

private:
    bool initialised_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

}  // namespace

std::unique_ptr<RenderBackend> CreateWindowBackend(const std::string& title, int width, int height,
                                                   std::string* error) {
    auto b = std::make_unique<SdlBackend>();
    if (!b->Init(title, width, height, error)) return nullptr;
    return b;
}

}  // namespace skymap
