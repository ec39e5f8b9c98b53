// Headless frames through EGL's surfaceless platform: a context with no surface; the renderer's own
// framebuffer is the target and frames are read back from it.
#include "platform/render/render_backend.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>

namespace skymap {
namespace {

// Brings up OpenGL ES 3 without a window and keeps its context current for rendering. Init
// acquires the display, a config and the context in that order and stops at the first failure. The
// handles start at EGL's "no" values, which the destructor tests, so dropping a half-initialised
// object releases just what was obtained. CreateHeadlessBackend hands out an object only after
// Init has succeeded, with the context already current on the calling thread. The size is simply
// what the caller gave; no EGL call uses it.
class EglBackend final : public RenderBackend {
public:
    EglBackend(int w, int h) : width_(w), height_(h) {}
    ~EglBackend() override {
        if (display_ != EGL_NO_DISPLAY) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
            eglTerminate(display_);
        }
    }

    bool Init(std::string* error) {
        auto fail = [&](const char* what) {
            // eglGetError returns and resets the error of the latest EGL call, so fail has to run
            // before any other EGL call.
            if (error) *error = std::string(what) + " (EGL error 0x" + Hex(eglGetError()) + ")";
            return false;
        };
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // Reached with no display either when the extension function is missing or when it
        // refused. The final 0 of setenv keeps an EGL_PLATFORM the user has already set.
        if (display_ == EGL_NO_DISPLAY) {
            // Older loaders: the platform comes from the environment.
            setenv("EGL_PLATFORM", "surfaceless", 0);
            display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        }
        if (display_ == EGL_NO_DISPLAY) return fail("no EGL display");
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display_, &major, &minor)) return fail("eglInitialize failed");
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("eglBindAPI(ES) failed");
        // A surface type of 0 asks for no surface support. Left out, the attribute defaults to
        // window support, which could rule out every config here.
        const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, 0,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display_, configAttribs, &config, 1, &count) || count == 0) config = nullptr;
        const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        context_ = eglCreateContext(display_, config ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
        if (context_ == EGL_NO_CONTEXT) return fail("no OpenGL ES 3 context");
        if (!MakeCurrent()) return fail("eglMakeCurrent failed");
        return true;
    }

    bool MakeCurrent() override {
        return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }
    void Present(unsigned, int, int) override {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    bool headless() const override { return true; }

private:
    static std::string Hex(EGLint v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04x", unsigned(v));
        return buf;
    }
    int width_, height_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

std::unique_ptr<RenderBackend> CreateHeadlessBackend(int width, int height, std::string* error) {
    auto b = std::make_unique<EglBackend>(width, height);
    if (!b->Init(error)) return nullptr;
    return b;
}

}  // namespace skymap
