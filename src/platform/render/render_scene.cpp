// Turns the scene into draw lists each frame: renderers and texts into camera items, line renderers
// into persistent batches, canvases into pixel quads. Buffers live across frames.
#include "platform/core/engine.h"
#include "platform/render/font.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "platform/render/render_device.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace skymap {

namespace {
// Records what one line looked like when its batch was built. Render compares a group's list of
// these with last frame's list, so an edited, added, removed or reordered line causes a rebuild.
struct LineSig {
    const LineRenderer* line;
    std::uint32_t version;
    Matrix4x4 local;   // the line's own placement under the batch's parent (local-space lines)
    bool operator==(const LineSig& o) const {
        // The matrix is compared byte by byte, so even a change from 0 to -0 counts as different.
        // That costs one needless rebuild, never a stale batch.
        return line == o.line && version == o.version && std::memcmp(local.m, o.local.m, sizeof local.m) == 0;
    }
};

// Lines with the same material, parent and space share one batch and become one draw item. The
// parent's matrix is kept apart in model, so moving the parent redraws the batch without
// rebuilding it.
struct LineGroup {
    const Material* material = nullptr;
    const Transform* parent = nullptr;  // null for world-space lines
    bool world = false;
    LineBatch batch;
    // built describes what the batch holds now, next is gathered during this frame's walk. The
    // line pointers are followed only through next; those in built are merely compared.
    std::vector<LineSig> built, next;
    Matrix4x4 model;
};

Color32 ToColor32(Color c) {
    // Clamping comes first because a value outside 0..1 would wrap in the byte. Rounding is to
    // nearest: 0.5 gives 127.5 and becomes 128.
    auto q = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

std::uint32_t Pack(Color c) { return PackRgba(c.r, c.g, c.b, c.a); }

// Wraps a texture without taking ownership: sharing from an empty pointer gives a usable address
// with no reference count. It never deletes the texture and does not keep it alive either.
std::shared_ptr<Texture2D> Unowned(const Texture2D* t) {
    return std::shared_ptr<Texture2D>(std::shared_ptr<Texture2D>(), const_cast<Texture2D*>(t));
}
}  // namespace

struct SceneRenderer::Impl {
    std::vector<DrawItem> items;
    // Held by pointer so that lastGroup and the batch addresses put in items stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<LineGroup>> groups;
    // The group found last. Neighbouring lines in the scene often share one, which saves the
    // search.
    LineGroup* lastGroup = nullptr;
    const Light* light = nullptr;
    std::vector<Canvas*> canvases;
    std::vector<Rect> clips;
    std::vector<RichChar> chars;
    std::vector<GlyphQuad> quads;
    Font* font = nullptr;

    // Finds the group by its three keys, trying the last one first, or adds an empty one. Groups
    // stay in the list between frames, which lets their batches be reused.
    LineGroup& GroupFor(const Material* m, const Transform* parent, bool world) {
        if (lastGroup && lastGroup->material == m && lastGroup->parent == parent && lastGroup->world == world)
            return *lastGroup;
        for (auto& g : groups)
            if (g->material == m && g->parent == parent && g->world == world) return *(lastGroup = g.get());
        groups.push_back(std::make_unique<LineGroup>());
        LineGroup& g = *groups.back();
        g.material = m;
        g.parent = parent;
        g.world = world;
        return *(lastGroup = &g);
    }

    void AddLine(const LineRenderer& lr) {
        // A line needs two points to have a segment. This also guarantees BuildBatch a first point
        // when it closes a loop.
        if (!lr.sharedMaterial || lr.positionCount() < 2) return;
        bool world = lr.useWorldSpace();
        const Transform* t = lr.transform();
        const Transform* parent = world ? nullptr : t->parent();
        LineGroup& g = GroupFor(lr.sharedMaterial.get(), parent, world);
        // A local line's own matrix is part of the signature because BuildBatch bakes it into the
        // points. Moving the line itself therefore rebuilds, while moving its parent only changes
        // model.
        LineSig sig{&lr, lr.version(), world ? Matrix4x4::identity : t->localMatrix()};
        g.next.push_back(sig);
        // Every line of the group writes the same value here, since they all share the parent.
        if (!world) g.model = parent ? parent->localToWorldMatrix() : Matrix4x4::identity;
        else g.model = Matrix4x4::identity;
    }

    // Points closer to the straight chord than this fraction of the line's width are merged away:
    // the ribbon cannot show the difference, and a finely sampled circle costs far fewer segments.
    static constexpr float kMergeTolerance = 0.2f;

    // Rebuilds the whole batch from next, so it must run before Render swaps next into built. Each
    // line is walked greedily: a segment grows as far as the tolerance allows, then the next one
    // starts at its end.
    static void BuildBatch(LineGroup& g) {
        g.batch.Clear();
        thread_local std::vector<Vector3> pts;
        for (const LineSig& s : g.next) {
            const LineRenderer& lr = *s.line;
            g.batch.BreakChunk();
            const auto& p = lr.positions();
            pts.clear();
            for (const Vector3& q : p) pts.push_back(s.local.MultiplyPoint3x4(q));
            // A loop is closed by repeating its first point, so the segment code below needs no
            // special case.
            if (lr.loop()) pts.push_back(pts.front());
            int m = int(pts.size());
            // Width and colour advance by point index, not by distance. Dropping points from a
            // line that changes along its length would shift the gradient, so only uniform lines
            // are merged.
            bool uniform = lr.startWidth() == lr.endWidth() && lr.startColor() == lr.endColor();
            float tolerance = std::min(lr.startWidth(), lr.endWidth()) * kMergeTolerance;
            // Width and colour run from start to end over the points (the closing point of a loop is the end).
            auto paramOf = [&](int i) { return m > 1 ? float(i) / float(m - 1) : 0.f; };
            int from = 0;
            while (from < m - 1) {
                int to = from + 1;
                if (uniform) {
                    // Extend while every skipped point stays within the tolerance of the chord.
                    while (to + 1 < m) {
                        Vector3 a = pts[std::size_t(from)], b = pts[std::size_t(to + 1)];
                        Vector3 ab = b - a;
                        float len2 = ab.sqrMagnitude();
                        // The chord has no length when the candidate end coincides with the start,
                        // as when a loop comes back to its first point. Stopping there avoids a
                        // division by zero and keeps the loop from collapsing.
                        bool ok = len2 > 0;
                        // Each longer chord points in a new direction, so all skipped points are
                        // tested again, not just the newest.
                        for (int k = from + 1; ok && k <= to; ++k) {
                            Vector3 ap = pts[std::size_t(k)] - a;
                            float t = Vector3::Dot(ap, ab) / len2;
                            // The point must also project strictly inside the chord. For points at
                            // x = 0, 2, 1 the chord 0 to 1 gives the middle point t = 2, so the
                            // overshoot is kept. Squared distances avoid a root.
                            ok = t > 0 && t < 1 && (ap - ab * t).sqrMagnitude() <= tolerance * tolerance;
                        }
                        if (!ok) break;
                        ++to;
                    }
                }
                // With five points, a segment from point 0 to point 2 runs from 0 to 0.5.
                float ti = paramOf(from), tj = paramOf(to);
                g.batch.AddSegment(pts[std::size_t(from)], pts[std::size_t(to)],
                                   Mathf::LerpUnclamped(lr.startWidth(), lr.endWidth(), ti),
                                   Mathf::LerpUnclamped(lr.startWidth(), lr.endWidth(), tj),
                                   ToColor32(Color::LerpUnclamped(lr.startColor(), lr.endColor(), ti)),
                                   ToColor32(Color::LerpUnclamped(lr.startColor(), lr.endColor(), tj)));
                from = to;
            }
        }
        g.batch.MarkChanged();
    }

    // Collects what one object draws, then its active children. An inactive object returns before
    // its children, so the whole subtree is hidden. Components are gathered first and combined
    // after the loop because their order on the object is not fixed.
    void Visit(const SceneObject& obj) {
        if (!obj.activeSelf()) return;
        MeshRenderer* meshRenderer = nullptr;
        const MeshFilter* filter = nullptr;
        TextMesh* text = nullptr;
        // Every object is walked every frame: switch on the kind byte, no casts, and leave the
        // transform (every object's, never drawn) unread.
        const Transform* own = obj.transform();
        for (const auto& c : obj.components()) {
            Component* comp = c.get();
            if (comp == own) continue;
            switch (comp->kind()) {
            case ComponentKind::MeshRenderer: meshRenderer = static_cast<MeshRenderer*>(comp); break;
            case ComponentKind::MeshFilter: filter = static_cast<MeshFilter*>(comp); break;
            case ComponentKind::LineRenderer:
                if (comp->enabled()) AddLine(*static_cast<LineRenderer*>(comp));
                break;
            case ComponentKind::TextMesh: text = static_cast<TextMesh*>(comp); break;
            case ComponentKind::Light:
                // The first enabled directional light in walk order wins; later ones are ignored
                // until Render resets the field next frame.
                if (auto* l = static_cast<Light*>(comp); !light && l->enabled() && l->type == LightType::Directional) light = l;
                break;
            default: break;
            }
        }
        // An enabled text takes precedence over a mesh on the same object. A mesh renderer beside
        // it supplies the material and can hide the text by being disabled, but a text without one
        // is still drawn.
        if (text && text->enabled() && (!meshRenderer || meshRenderer->enabled())) {
            const Mesh* m = text->BuildMesh();
            std::shared_ptr<Material> mat = meshRenderer && meshRenderer->sharedMaterial ? meshRenderer->sharedMaterial
                                                                                          : TextMesh::DefaultMaterial();
            // The item keeps bare pointers to the mesh and material, so both must outlive the
            // DrawCamera call in Render. A text without vertices adds nothing.
            if (m && mat && m->vertexCount() > 0)
                items.push_back({m, nullptr, mat.get(), obj.transform()->localToWorldMatrix(), mat->renderQueue()});
        } else if (meshRenderer && meshRenderer->enabled() && filter && filter->sharedMesh && meshRenderer->sharedMaterial) {
            const Material* mat = meshRenderer->sharedMaterial.get();
            items.push_back({filter->sharedMesh.get(), nullptr, mat, obj.transform()->localToWorldMatrix(), mat->renderQueue()});
        }
        for (const SceneObject* child : obj.activeChildren()) Visit(*child);
    }

    // ---- canvas ----
    void Quad(RenderDevice& d, const Matrix4x4& m, Rect r, Rect uv, std::uint32_t rgba, const Texture2D* tex) {
        // All four corners go through the matrix, so rotated elements keep their shape. The order
        // is low x and low y, high x, high y, then both high, and the texture corners follow it.
        Vector3 p0 = m.MultiplyPoint3x4(Vector3(r.x, r.y, 0)), p1 = m.MultiplyPoint3x4(Vector3(r.xMax(), r.y, 0));
        Vector3 p2 = m.MultiplyPoint3x4(Vector3(r.x, r.yMax(), 0)), p3 = m.MultiplyPoint3x4(Vector3(r.xMax(), r.yMax(), 0));
        UiVertex v[4] = {{p0.x, p0.y, uv.x, uv.y, rgba}, {p1.x, p1.y, uv.xMax(), uv.y, rgba},
                         {p2.x, p2.y, uv.x, uv.yMax(), rgba}, {p3.x, p3.y, uv.xMax(), uv.yMax(), rgba}};
        d.DrawCanvasQuad(v, tex);
    }

    void DrawImage(RenderDevice& d, const Image& img, const Matrix4x4& m, Rect r) {
        if (img.color.a <= 0) return;
        const Texture2D* tex = img.texture.get();
        std::uint32_t rgba = Pack(img.color);
        // Shrinks the rectangle to the texture's proportions and centres it. A square texture in a
        // 200 by 100 rectangle gets width 100 and moves right by 50. The height checks prevent
        // division by zero.
        if (img.preserveAspect && tex && tex->height() > 0 && r.height > 0) {
            float want = float(tex->width()) / float(tex->height());
            if (r.width / r.height > want) { float w = r.height * want; r.x += (r.width - w) * 0.5f; r.width = w; }
            else { float h = r.width / want; r.y += (r.height - h) * 0.5f; r.height = h; }
        }
        Rect uv(0, 0, 1, 1);
        // The rectangle and its texture range are cut by the same fraction, so the picture is
        // cropped, not squeezed.
        if (img.type == ImageType::Filled) {
            float f = Mathf::Clamp01(img.fillAmount);
            if (f <= 0) return;
            if (img.fillMethod == FillMethod::Horizontal) {
                // Origin 0 keeps the low x side. Any other origin keeps the high side: a fill of
                // 0.25 on width 200 moves x by 150, leaves width 50 and samples u from 0.75 to 1.
                // x has to move before the width shrinks.
                if (img.fillOrigin == 0) { r.width *= f; uv.width = f; }
                else { r.x += r.width * (1 - f); r.width *= f; uv.x = 1 - f; uv.width = f; }
            } else if (img.fillMethod == FillMethod::Vertical) {
                if (img.fillOrigin == 0) { r.height *= f; uv.height = f; }
                else { r.y += r.height * (1 - f); r.height *= f; uv.y = 1 - f; uv.height = f; }
            } else if (f < 1) {
                // A full radial fill does not come here but falls through to the single quad
                // below.
                DrawRadial(d, m, r, f, img.fillClockwise, rgba, tex);
                return;
            }
        }
        Quad(d, m, r, uv, rgba, tex);
    }

    // Radial fill from the top, as a fan of thin wedges (each a quad with two corners at the centre).
    void DrawRadial(RenderDevice& d, const Matrix4x4& m, Rect r, float f, bool clockwise, std::uint32_t rgba,
                    const Texture2D* tex) {
        // Each wedge spans at most 1/64 of a turn: a quarter fill takes 16 wedges, and the
        // smallest fill still gets one.
        const int steps = std::max(1, int(std::ceil(f * 64)));
        Vector2 c = r.center();
        auto at = [&](float k) {
            // k counts turns from straight up. Clockwise, k = 0.25 gives angle 0, which points
            // right.
            float a = Mathf::PI * 0.5f + (clockwise ? -1.f : 1.f) * k * 2 * Mathf::PI;
            // Project the direction onto the rectangle's edge.
            float dx = std::cos(a), dy = std::sin(a);
            // The nearer of the vertical and horizontal edges along the direction sets the length.
            // Straight up in a 100 by 60 rectangle, dx is almost 0 and yields the huge stand-off
            // value, so the height decides with 30.
            float s = std::min(std::fabs(dx) > 1e-6f ? r.width * 0.5f / std::fabs(dx) : 1e9f,
                               std::fabs(dy) > 1e-6f ? r.height * 0.5f / std::fabs(dy) : 1e9f);
            return Vector2(c.x + dx * s, c.y + dy * s);
        };
        auto vert = [&](Vector2 p) {
            Vector3 w = m.MultiplyPoint3x4(Vector3(p.x, p.y, 0));
            // Texture coordinates come from the position in the full rectangle, so the picture
            // stays still while the fill grows.
            float u = r.width > 0 ? (p.x - r.x) / r.width : 0, v = r.height > 0 ? (p.y - r.y) / r.height : 0;
            return UiVertex{w.x, w.y, u, v, rgba};
        };
        for (int i = 0; i < steps; ++i) {
            // The end of one wedge is computed exactly as the start of the next, so no gap opens
            // between them.
            Vector2 a = at(f * float(i) / steps), b = at(f * float(i + 1) / steps);
            UiVertex v[4] = {vert(c), vert(a), vert(c), vert(b)};
            d.DrawCanvasQuad(v, tex);
        }
    }

    // Draws either the halo or the text itself, depending on halo; DrawElement calls it once for
    // each. chars and quads are shared scratch buffers, refilled on each call.
    void DrawText(RenderDevice& d, const Text& t, const Matrix4x4& m, Rect r, const Shadow* halo = nullptr) {
        if (!font || t.text.empty() || t.color.a <= 0) return;
        ParseRichText(t.text, Pack(t.color), t.richText, chars);
        if (halo) {
            // Every glyph in the halo colour, faded with the text, repeated on a small ring of four taps.
            Color c = halo->effectColor;
            c.a *= t.color.a;
            const std::uint32_t rgba = Pack(c);
            // Replaces the colours set by rich text too, so the halo has one colour throughout.
            for (auto& ch : chars) ch.rgba = rgba;
        }
        TextLayoutSettings s;
        s.size = float(t.fontSize);
        // The alignment value counts three columns per row: 5 gives column 2 and row 1, which puts
        // the anchor below at the right edge, halfway down.
        int a = int(t.alignment);
        s.hAlign = a % 3;
        s.vAlign = a / 3;
        s.lineSpacing = t.lineSpacing;
        // A wrap width of 0 stands for no wrapping, so a wrapped text in a collapsed rectangle
        // gets at least 1 to keep wrapping on.
        s.wrapWidth = t.horizontalOverflow == HorizontalWrapMode::Wrap ? std::max(r.width, 1.f) : 0;
        LayoutText(*font, chars, s, quads);
        float ox = r.x + r.width * float(s.hAlign) * 0.5f;
        float oy = r.yMax() - r.height * float(s.vAlign) * 0.5f;
        // Fetched after the layout, because laying out text can add glyphs to the atlas.
        const Texture2D* atlas = d.FontTexture(*font);
        // The face has one weight: bold is the glyph drawn again a little to the right.
        const bool bold = t.fontStyle == FontStyle::Bold || t.fontStyle == FontStyle::BoldAndItalic;
        const float boldShift = float(t.fontSize) * 0.04f;
        // Snap to whole pixels when the element is not rotated, so small text stays crisp.
        bool axisAligned = std::fabs(m.m[1]) < 1e-6f && std::fabs(m.m[4]) < 1e-6f;
        for (const GlyphQuad& q : quads) {
            Vector3 p0 = m.MultiplyPoint3x4(Vector3(ox + q.x0, oy + q.y0, 0));
            Vector3 p3 = m.MultiplyPoint3x4(Vector3(ox + q.x1, oy + q.y1, 0));
            Vector3 p1 = m.MultiplyPoint3x4(Vector3(ox + q.x1, oy + q.y0, 0));
            Vector3 p2 = m.MultiplyPoint3x4(Vector3(ox + q.x0, oy + q.y1, 0));
            if (axisAligned) {
                // The whole glyph moves by the rounding offset of its first corner. Rounding each
                // corner alone would change the glyph's size: with corners at 10.3 and 18.9, both
                // move by -0.3 and the width stays 8.6.
                float dx = std::round(p0.x) - p0.x, dy = std::round(p0.y) - p0.y;
                p0.x += dx; p1.x += dx; p2.x += dx; p3.x += dx;
                p0.y += dy; p1.y += dy; p2.y += dy; p3.y += dy;
            }
            UiVertex v[4] = {{p0.x, p0.y, q.u0, q.v0, q.rgba}, {p1.x, p1.y, q.u1, q.v0, q.rgba},
                             {p2.x, p2.y, q.u0, q.v1, q.rgba}, {p3.x, p3.y, q.u1, q.v1, q.rgba}};
            if (halo) {
                // Four diagonal taps: their union covers the ring around every stroke as eight did
                // (reaching 0.8 of the distance along the axes, 1.13 along the diagonals), at half
                // the fill, which on a software rasteriser is most of a label's cost.
                static constexpr float kRing[4][2] = {{0.8f, 0.8f}, {-0.8f, 0.8f}, {-0.8f, -0.8f}, {0.8f, -0.8f}};
                for (const auto& o : kRing) {
                    // Transformed as a vector, so the offset turns and scales with the element but
                    // ignores its position.
                    Vector3 shift = m.MultiplyVector(Vector3(o[0], o[1], 0) * halo->effectDistance);
                    // Each tap shifts a fresh copy; shifting v itself would add the offsets up.
                    UiVertex h[4] = {v[0], v[1], v[2], v[3]};
                    for (UiVertex& x : h) { x.x += shift.x; x.y += shift.y; }
                    d.DrawCanvasQuad(h, atlas);
                }
                continue;
            }
            d.DrawCanvasQuad(v, atlas);
            if (bold) {
                Vector3 shift = m.MultiplyVector(Vector3(boldShift, 0, 0));
                for (UiVertex& x : v) { x.x += shift.x; x.y += shift.y; }
                d.DrawCanvasQuad(v, atlas);
            }
        }
    }

    // The upright box around the four corners. A rotated mask therefore clips to its bounding box,
    // not to its slanted outline: a square of side 100 turned by 45 degrees clips to about 141 by
    // 141.
    static Rect ScreenBounds(const RectTransform& rt) {
        Vector3 c[4];
        rt.GetWorldCorners(c);
        float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
        for (const auto& p : c) {
            x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // Draws an object before its children, so children appear on top. A mask pushes its clip
    // before its own graphics and pops it after the last child, so it covers the whole subtree.
    void DrawElement(RenderDevice& d, const SceneObject& obj) {
        if (!obj.activeSelf()) return;
        const RectTransform* rt = obj.rectTransform();
        const auto* mask = static_cast<const Mask*>(obj.ComponentOfKind(ComponentKind::Mask));
        bool pushed = false;
        if (rt && mask && mask->enabled()) {
            Rect b = ScreenBounds(*rt);
            if (!clips.empty()) {
                const Rect& o = clips.back();
                float x0 = std::max(o.x, b.x), y0 = std::max(o.y, b.y);
                float x1 = std::min(o.xMax(), b.xMax()), y1 = std::min(o.yMax(), b.yMax());
                // Nested masks intersect. A mask spanning x 150 to 200 inside one spanning 0 to
                // 100 would give width -50; it is held at 0.
                b = Rect(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0));
            }
            clips.push_back(b);
            pushed = true;
        }
        if (rt) {
            d.SetCanvasClip(clips.empty() ? nullptr : &clips.back());
            Matrix4x4 m = rt->localToWorldMatrix();
            Rect r = rt->rect();
            // A mask with its graphic hidden suppresses everything this object draws itself, but
            // still clips the children.
            bool drawGraphic = !(mask && mask->enabled() && !mask->showMaskGraphic);
            for (const auto& c : obj.components()) {
                Component* comp = c.get();
                if (!comp->enabled() || !drawGraphic) continue;
                switch (comp->kind()) {
                case ComponentKind::Image: DrawImage(d, *static_cast<const Image*>(comp), m, r); break;
                case ComponentKind::RawImage:
                    if (auto* raw = static_cast<const RawImage*>(comp); raw->color.a > 0)
                        Quad(d, m, r, raw->uvRect, Pack(raw->color), raw->texture.get());
                    break;
                case ComponentKind::Text: {
                    const auto& text = *static_cast<const Text*>(comp);
                    const auto* halo = static_cast<const Shadow*>(obj.ComponentOfKind(ComponentKind::Shadow));
                    // The halo goes first so that the text covers its inner part.
                    if (halo && halo->enabled() && halo->effectColor.a > 0) DrawText(d, text, m, r, halo);
                    DrawText(d, text, m, r);
                    break;
                }
                default: break;
                }
            }
        }
        for (const SceneObject* child : obj.activeChildren()) DrawElement(d, *child);
        if (pushed) {
            clips.pop_back();
            d.SetCanvasClip(clips.empty() ? nullptr : &clips.back());
        }
    }
};

SceneRenderer::SceneRenderer(RenderDevice& device) : device_(device), impl_(std::make_unique<Impl>()) {
    RegisterRenderResources();
    std::string fontError;
    impl_->font = Font::Default(&fontError);
    // Without the font no text is drawn at all (never boxes); say why once per renderer.
    if (!impl_->font) Log::Error("render: " + fontError + "; texts are not drawn");
    impl_->items.reserve(1024);
    // The hook is static and can outlive this renderer, so it captures the font and nothing of
    // impl_. Its own buffers keep a measurement from overwriting the glyphs DrawText is working
    // on.
    if (impl_->font && !Text::preferredSizeHook) {
        Font* font = impl_->font;
        Text::preferredSizeHook = [font](const Text& t) {
            thread_local std::vector<RichChar> chars;
            thread_local std::vector<GlyphQuad> quads;
            ParseRichText(t.text, 0xFFFFFFFFu, t.richText, chars);
            TextLayoutSettings s;
            s.size = float(t.fontSize);
            s.lineSpacing = t.lineSpacing;
            TextExtent e = LayoutText(*font, chars, s, quads);
            return Vector2(e.width, e.height);
        };
    }
}

// Render publishes the atlas without ownership, so the global must not keep pointing at it once
// the renderer is gone.
SceneRenderer::~SceneRenderer() { Shader::SetGlobalTexture("_FontTex", nullptr); }

// Walks the scene, refreshes the line batches, sets the shader globals, draws through the camera
// with its image effects, and lays the canvases over the result. With drawScene false the scene is
// replaced by black, but canvases are still drawn.
void SceneRenderer::Render(Scene& scene, Camera* camera, bool drawScene) {
    auto& d = *impl_;
    RenderDevice& dev = device_;
    dev.SetTime(Time::time);

    // Scene: collect, then draw through the camera.
    d.items.clear();
    d.light = nullptr;
    d.lastGroup = nullptr;
    for (auto& g : d.groups) g->next.clear();
    if (drawScene)
        for (const auto& root : scene.roots()) d.Visit(*root);
    for (auto& g : d.groups) {
        // A group with no lines this frame is not drawn but keeps its batch. If the same lines
        // return unchanged, built still matches and nothing is rebuilt.
        if (g->next.empty()) continue;
        if (g->next != g->built) {
            Impl::BuildBatch(*g);
            std::swap(g->built, g->next);
        }
        // Read every frame, because the material can change its queue without any line changing.
        int queue = g->material->renderQueue();
        d.items.push_back({nullptr, &g->batch, g->material, g->model, queue});
    }
    // After the walk: the texts may have added glyphs to the atlas.
    if (d.font) Shader::SetGlobalTexture("_FontTex", Unowned(dev.FontTexture(*d.font)));
    // Without a directional light the globals keep their previous values.
    if (d.light) {
        Vector3 f = d.light->transform()->forward();
        Shader::SetGlobalVector("_LightDirection", Vector4(f.x, f.y, f.z, 0));
        Color c = d.light->color * d.light->intensity;
        Shader::SetGlobalColor("_LightColor", c);
    }
    if (!camera) camera = Camera::main();
    if (camera && !drawScene) {
        d.items.clear();
        dev.DrawCamera(camera->projection(), d.items, Color(0, 0, 0, 1));
    } else if (camera) {
        Color clear = camera->clearFlags == CameraClearFlags::SolidColor ? camera->backgroundColor : Color(0, 0, 0, 1);
        dev.DrawCamera(camera->projection(), d.items, clear);
        // Effects run in component order, after the scene and before the canvases, so the
        // interface is not affected by them.
        ImageEffectPass pass(dev);
        if (SceneObject* obj = camera->gameObject())
            for (const auto& c : obj->components())
                if (auto* effect = dynamic_cast<ImageEffect*>(c.get()); effect && effect->isActiveAndEnabled())
                    effect->OnRenderImage(pass);
    } else {
        d.items.clear();
        dev.DrawCamera(CameraProjection{}, d.items, Color(0, 0, 0, 1));
    }

    // Canvases: root canvases by sorting order (stable: enable order breaks ties).
    d.canvases.clear();
    // Nested canvases are left out here; DrawElement reaches them as children of their root.
    for (Canvas* c : Canvas::all())
        if (c->isActiveAndEnabled() && c->isRootCanvas()) d.canvases.push_back(c);
    // Insertion sort: stable, and it allocates nothing (there are only a few canvases).
    for (std::size_t i = 1; i < d.canvases.size(); ++i)
        for (std::size_t j = i; j > 0 && d.canvases[j - 1]->sortingOrder > d.canvases[j]->sortingOrder; --j)
            std::swap(d.canvases[j - 1], d.canvases[j]);
    dev.BeginCanvas();
    for (Canvas* c : d.canvases) {
        // The screen size is applied before DrawElement reads any rectangle of this canvas.
        c->ApplyScreen(dev.width(), dev.height());
        d.clips.clear();
        dev.SetCanvasClip(nullptr);
        d.DrawElement(dev, *c->gameObject());
    }
    dev.EndCanvas();
}

}  // namespace skymap
