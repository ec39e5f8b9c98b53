// The embedding app's context as a render backend: nothing to make current (the app has done it);
// the finished frame is drawn into the app's framebuffer as a full-screen quad, so a multisampled
// target works too.
#include "platform/render/render_host.h"

#include "platform/render/render_backend.h"
#include "platform/render/render_device.h"
#include "platform/render/render_gl.h"

#include <cstring>

namespace skymap {
namespace {

// Holds nothing but a size. Render calls SetSize on every frame before it touches the device, so
// the numbers reported are those of the app's target for the current call.
class HostContextBackend final : public RenderBackend {
public:
    bool MakeCurrent() override { return true; }
    void Present(unsigned, int, int) override {}  // HostFramebufferRenderer draws the frame over itself
    int width() const override { return width_; }
    int height() const override { return height_; }
    bool headless() const override { return true; }
    void SetSize(int w, int h) {
        width_ = w;
        height_ = h;
    }

private:
    // Stays 1 by 1 until the first SetSize, so the reported size is not zero before a frame has
    // been asked for.
    int width_ = 1, height_ = 1;
};

// GL_MAJOR_VERSION is unknown to an ES 2 context: the query raises GL_INVALID_ENUM and leaves
// major at 0, so either test rejects it, while ES 3.2 gives 3 and passes. An error left over from
// earlier calls would also give false, which is why Render empties the error queue first.
bool IsEs3() {
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    return glGetError() == GL_NO_ERROR && major >= 3;
}

}  // namespace

// ---- GlStateGuard ------------------------------------------------------------------------------

// WebGL 2 keeps primitive restart always on, with no switch to read or set.
#ifdef __EMSCRIPTEN__
#define SKYMAP_SWITCHABLE_RESTART
#else
#define SKYMAP_SWITCHABLE_RESTART , GL_PRIMITIVE_RESTART_FIXED_INDEX
#endif

struct GlStateGuard::Saved {
    static constexpr GLenum kCaps[] = {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST,
                                       GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE,
                                       GL_RASTERIZER_DISCARD, GL_DITHER SKYMAP_SWITCHABLE_RESTART};
    static constexpr int kCapCount = sizeof kCaps / sizeof kCaps[0];
    GLboolean caps[kCapCount];
    GLint drawFbo, readFbo, renderbuffer, viewport[4], scissor[4];
    GLfloat clearColor[4], clearDepth, depthRange[2];
    GLint clearStencil;
    GLboolean colorMask[4], depthMask;
    GLint depthFunc, stencilMask, blendSrcRgb, blendDstRgb, blendSrcA, blendDstA, blendEqRgb, blendEqA;
    GLint cullMode, frontFace;
    // The element buffer binding is part of each vertex array object, not of the context, so the
    // one of array 0 gets a field of its own.
    GLint program, vao, vao0Elements, arrayBuffer, activeTexture;
    // Covers the 2D binding and the sampler of the first kTextureUnits units only. Renderer code
    // that binds another target or a higher unit would leave that change behind in the app's
    // context.
    GLint textures[kTextureUnits], samplers[kTextureUnits];
    GLfloat attributes[kAttributes][4];
    GLint packAlignment, unpackAlignment, unpackRowLength, unpackSkipRows, unpackSkipPixels, unpackImageHeight,
        unpackSkipImages, packRowLength, packSkipRows, packSkipPixels, packBuffer, unpackBuffer;
    GLint readBuffer;
};

GlStateGuard::GlStateGuard() : saved_(std::make_unique<Saved>()) {
    Saved& s = *saved_;
    for (int i = 0; i < Saved::kCapCount; ++i) s.caps[i] = glIsEnabled(Saved::kCaps[i]);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFbo);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &s.renderbuffer);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &s.clearDepth);
    glGetFloatv(GL_DEPTH_RANGE, s.depthRange);
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &s.clearStencil);
    glGetBooleanv(GL_COLOR_WRITEMASK, s.colorMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &s.stencilMask);
    glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcA);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstA);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEqRgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEqA);
    glGetIntegerv(GL_CULL_FACE_MODE, &s.cullMode);
    glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    glGetIntegerv(GL_READ_BUFFER, &s.readBuffer);
    for (int i = 0; i < kTextureUnits; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.textures[i]);
        glGetIntegerv(GL_SAMPLER_BINDING, &s.samplers[i]);
        glBindSampler(GLuint(i), 0);
    }
    for (int i = 0; i < kAttributes; ++i) glGetVertexAttribfv(GLuint(i), GL_CURRENT_VERTEX_ATTRIB, s.attributes[i]);
    glGetIntegerv(GL_PACK_ALIGNMENT, &s.packAlignment);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s.unpackRowLength);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &s.unpackSkipRows);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &s.unpackSkipPixels);
    glGetIntegerv(GL_UNPACK_IMAGE_HEIGHT, &s.unpackImageHeight);
    glGetIntegerv(GL_UNPACK_SKIP_IMAGES, &s.unpackSkipImages);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &s.packRowLength);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &s.packSkipRows);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &s.packSkipPixels);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &s.packBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.unpackBuffer);
    glBindVertexArray(0);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.vao0Elements);

    // What the renderer takes for granted and never sets itself.
    for (GLenum cap : {GL_STENCIL_TEST, GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE,
                       GL_RASTERIZER_DISCARD SKYMAP_SWITCHABLE_RESTART})
        glDisable(cap);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    // An app with reversed depth clears to 0 (or draws into [1, 0]): the module's depth is the usual one.
    glClearDepthf(1.0f);
    glClearStencil(0);
    glDepthRangef(0.0f, 1.0f);
    glBlendEquation(GL_FUNC_ADD);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    for (GLenum p : {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_IMAGE_HEIGHT,
                     GL_UNPACK_SKIP_IMAGES, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS})
        glPixelStorei(p, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

GlStateGuard::~GlStateGuard() {
    const Saved& s = *saved_;
    for (int i = 0; i < Saved::kCapCount; ++i) {
        if (s.caps[i]) glEnable(Saved::kCaps[i]);
        else glDisable(Saved::kCaps[i]);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(s.vao0Elements));
    glBindVertexArray(GLuint(s.vao));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(s.arrayBuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(s.drawFbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(s.readFbo));
    glReadBuffer(GLenum(s.readBuffer));
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(s.renderbuffer));
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    glScissor(s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]);
    glClearColor(s.clearColor[0], s.clearColor[1], s.clearColor[2], s.clearColor[3]);
    glClearDepthf(s.clearDepth);
    glClearStencil(s.clearStencil);
    glDepthRangef(s.depthRange[0], s.depthRange[1]);
    glColorMask(s.colorMask[0], s.colorMask[1], s.colorMask[2], s.colorMask[3]);
    glDepthMask(s.depthMask);
    glDepthFunc(GLenum(s.depthFunc));
    glStencilMask(GLuint(s.stencilMask));
    glBlendFuncSeparate(GLenum(s.blendSrcRgb), GLenum(s.blendDstRgb), GLenum(s.blendSrcA), GLenum(s.blendDstA));
    glBlendEquationSeparate(GLenum(s.blendEqRgb), GLenum(s.blendEqA));
    glCullFace(GLenum(s.cullMode));
    glFrontFace(GLenum(s.frontFace));
    glUseProgram(GLuint(s.program));
    for (int i = 0; i < kTextureUnits; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, GLuint(s.textures[i]));
        glBindSampler(GLuint(i), GLuint(s.samplers[i]));
    }
    glActiveTexture(GLenum(s.activeTexture));
    for (int i = 0; i < kAttributes; ++i) glVertexAttrib4fv(GLuint(i), s.attributes[i]);
    glPixelStorei(GL_PACK_ALIGNMENT, s.packAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, s.unpackAlignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, s.unpackRowLength);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, s.unpackSkipRows);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, s.unpackSkipPixels);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, s.unpackImageHeight);
    glPixelStorei(GL_UNPACK_SKIP_IMAGES, s.unpackSkipImages);
    glPixelStorei(GL_PACK_ROW_LENGTH, s.packRowLength);
    glPixelStorei(GL_PACK_SKIP_ROWS, s.packSkipRows);
    glPixelStorei(GL_PACK_SKIP_PIXELS, s.packSkipPixels);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(s.packBuffer));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(s.unpackBuffer));
}

// ---- HostFramebufferRenderer -------------------------------------------------------------------

struct HostFramebufferRenderer::Impl {
    // Declared first and so destroyed last: the device is created from the backend, and the
    // renderer from the device.
    HostContextBackend backend;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<SceneRenderer> renderer;

    // Drops the objects in reverse order of creation and can be called repeatedly.
    void Forget() {
        renderer.reset();
        device.reset();   // the device deletes nothing on its own
    }
};

HostFramebufferRenderer::HostFramebufferRenderer() : impl_(std::make_unique<Impl>()) {}
// Does not call ReleaseGpuObjects, so an owner who wants the GPU memory back calls Release first,
// with the context current.
HostFramebufferRenderer::~HostFramebufferRenderer() { impl_->Forget(); }

// False until a Render has created the device, and again after Release or ContextLost.
bool HostFramebufferRenderer::ready() const { return impl_->device != nullptr; }

bool HostFramebufferRenderer::Render(unsigned framebuffer, int width, int height, Scene& scene, Camera* camera,
                                     float time, std::string* error, bool drawScene) {
    Impl& d = *impl_;
    // The app's errors are not ours. Bounded: a lost context may report its loss on every call.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // Tested only while there is no device, and before the guard, whose queries need ES 3.
    if (!d.device && !IsEs3()) {
        if (error) *error = "the current context is not OpenGL ES 3";
        return false;
    }
    // Taken before Create so that state changed during setup is also undone. It restores on every
    // return below, including a failed Create.
    GlStateGuard guard;
    d.backend.SetSize(width, height);
    if (!d.device) {
        // On failure the device stays null, so the next Render tries again.
        d.device = RenderDevice::Create(d.backend, error);
        if (!d.device) return false;
        d.renderer = std::make_unique<SceneRenderer>(*d.device);
    }
    d.device->SetTime(time);
    d.device->BeginFrame(width, height);
    d.renderer->Render(scene, camera, drawScene);
    d.device->DrawFrameInto(framebuffer, width, height);
    return true;
}

// Needs the context current if a device exists; without one it returns before any GL call. A later
// Render builds everything anew.
void HostFramebufferRenderer::Release() {
    Impl& d = *impl_;
    if (!d.device) return;
    {
        // The inner scope puts the app's state back as soon as the GPU objects are gone.
        GlStateGuard guard;
        d.device->ReleaseGpuObjects();
    }
    d.Forget();
}

// Skips ReleaseGpuObjects, because the object names died with the context. In a new context the
// same numbers could belong to the app's own objects.
void HostFramebufferRenderer::ContextLost() { impl_->Forget(); }

}  // namespace skymap
