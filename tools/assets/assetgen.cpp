// skymap_assetgen OUT ASSETS: draws the module's generated textures into the folder OUT, and the
// Milky Way map from the outline in ASSETS.
// Every picture is a function of the pixel position (distance fields, 4×4 supersampled), or of the
// committed outline, so the output is the same on every run.
#include "platform/render/png.h"
#include "sky/GalaxyMap.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using skymap::ImageRGBA;
constexpr float kPi = 3.14159265358979f;

// Colour channels are straight, not premultiplied by a. Values run nominally from 0 to 1, but a
// painter may overshoot because Paint clamps after averaging.
struct RGBA { float r, g, b, a; };

// A picture from a shader-like function of (u, v) in [0, 1]² (v up), supersampled.
ImageRGBA Paint(int w, int h, const std::function<RGBA(float, float)>& f) {
    // Each pixel is the mean of 16 evaluations of f. f must depend on (u, v) alone for the output
    // to be repeatable, and it is finished with before Paint returns, so callers can pass lambdas
    // that capture locals by reference.
    ImageRGBA img;
    img.Resize(w, h);
    const int ss = 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < ss; ++sy)
                for (int sx = 0; sx < ss; ++sx) {
                    // Samples sit at 0.125, 0.375, 0.625 and 0.875 of a pixel, so u and v never
                    // reach exactly 0 or 1. In a 64 wide image the first u is 0.125 / 64, about
                    // 0.002.
                    float u = (float(x) + (float(sx) + 0.5f) / ss) / float(w);
                    // Image rows count downwards while v counts upwards, so row 0 gets the largest
                    // v. Without the flip each picture would come out upside down.
                    float v = 1.f - (float(y) + (float(sy) + 0.5f) / ss) / float(h);
                    RGBA c = f(u, v);
                    // Premultiplied while averaging, so edges do not darken.
                    acc[0] += c.r * c.a; acc[1] += c.g * c.a; acc[2] += c.b * c.a; acc[3] += c.a;
                }
            std::uint8_t* p = img.At(x, y);
            // Alpha is the plain mean over all samples, transparent ones included. If 4 of 16
            // samples are opaque white, a is 0.25 and is stored as 64, while the colour stays 255.
            float a = acc[3] / (ss * ss);
            for (int k = 0; k < 3; ++k) {
                // Dividing by the summed alpha undoes the premultiplication. A pixel with no
                // coverage has nothing to divide by, so it becomes black with alpha 0.
                float c = acc[3] > 0 ? acc[k] / acc[3] : 0;
                // The clamp has to come before the narrowing: 1.2 * 255 rounds to 306, which would
                // wrap to 50 in eight bits.
                p[k] = std::uint8_t(std::lround(std::clamp(c, 0.f, 1.f) * 255));
            }
            p[3] = std::uint8_t(std::lround(std::clamp(a, 0.f, 1.f) * 255));
        }
    return img;
}

// rel is given without an extension and may hold slashes, which become subfolders of root. A
// failed write is reported on stderr and returned as false, which lets main carry on with the
// other pictures.
bool Save(const std::string& root, const std::string& rel, const ImageRGBA& img) {
    std::filesystem::path p = std::filesystem::path(root) / (rel + ".png");
    std::filesystem::create_directories(p.parent_path());
    std::string error;
    if (!skymap::WritePng(p.string(), img, &error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The Milky Way map, byte for byte what the module would draw from the outline, as a grey PNG.
bool SaveGalaxyMap(const std::string& root, const std::string& assets) {
    const std::filesystem::path in = std::filesystem::path(assets) / skymap::GalaxyMap::OutlineFile;
    std::ifstream file(in, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened leaves text empty, and Draw then receives an empty string. The
    // only sign of failure tested here is an empty map coming back.
    text << file.rdbuf();
    const int w = skymap::GalaxyMap::Width, h = skymap::GalaxyMap::Height;
    const std::vector<std::uint8_t> map = skymap::GalaxyMap::Draw(text.str(), w, h);
    if (map.empty()) {
        std::fprintf(stderr, "assetgen: %s is not a Milky Way outline\n", in.string().c_str());
        return false;
    }
    const std::filesystem::path p = std::filesystem::path(root) / skymap::GalaxyMap::GeneratedFile;
    std::filesystem::create_directories(p.parent_path());
    png_image img;
    // libpng's simplified API expects the structure zeroed, with only the version and the
    // picture's description filled in, before the write call.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(w);
    img.height = png_uint_32(h);
    img.format = PNG_FORMAT_GRAY;
    // The grey format takes one byte per pixel, so map must hold w * h bytes. The zero row stride
    // tells libpng that the rows follow each other without padding.
    if (!png_image_write_to_file(&img, p.string().c_str(), 0, map.data(), 0, nullptr)) {
        std::fprintf(stderr, "assetgen: %s: %s\n", p.string().c_str(), img.message);
        png_image_free(&img);
        return false;
    }
    return true;
}

// Smoothstep from 0 at e0 to 1 at e1. The edges may be given in falling order, which many callers
// use to fade out: Smooth(1, 0.85, r) is 1 up to r = 0.85, 0.5 at 0.925 and 0 from 1 on. e0 and e1
// must differ, or the division breaks down.
float Smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3 - 2 * t);
}
// Pseudo-random value between 0 and 1 that depends only on the coordinates. Noise relies on this:
// neighbouring cells compute the same value for a shared corner, so they join without a step.
float Hash(float x, float y) {
    float s = std::sin(x * 127.1f + y * 311.7f) * 43758.5453f;
    return s - std::floor(s);
}
// Value noise: hashes the four corners of the lattice cell and blends them. The smoothed weights
// ux and uy have zero slope at the cell borders, which hides the grid. In the middle of a cell the
// result is the mean of the four corners.
float Noise(float x, float y) {
    float ix = std::floor(x), iy = std::floor(y), fx = x - ix, fy = y - iy;
    float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
    float a = Hash(ix, iy), b = Hash(ix + 1, iy), c = Hash(ix, iy + 1), d = Hash(ix + 1, iy + 1);
    return (a + (b - a) * ux) + ((c + (d - c) * ux) - (a + (b - a) * ux)) * uy;
}
// Sums five octaves, each at about twice the frequency and half the weight of the one before. The
// weights add up to 0.96875, so the result stays between 0 and about 0.97. The factor 2.03 instead
// of 2 keeps the lattices of the octaves from lining up.
float Fbm(float x, float y) {
    float s = 0, amp = 0.5f;
    for (int i = 0; i < 5; ++i) { s += Noise(x, y) * amp; x *= 2.03f; y *= 2.03f; amp *= 0.5f; }
    return s;
}

// ---- stars ----
// A soft core with a glow; `spikes` adds faint diffraction spikes for the brightest levels.
RGBA StarGlow(float u, float v, float core, float spikes) {
    float x = u * 2 - 1, y = v * 2 - 1, r = std::sqrt(x * x + y * y);
    // The Gaussian core falls to 1/e at r = core, and the exponential adds a wide halo that does
    // not depend on core. At the centre they sum to 1.5, so the final clamp leaves a saturated
    // middle.
    float a = std::exp(-r * r / (core * core)) + 0.5f * std::exp(-r * 4.5f);
    // Each exponential is a thin line along one axis, and the last factor tapers it to nothing at
    // r = 1.
    a += spikes * (std::exp(-std::fabs(x) * 40.f) + std::exp(-std::fabs(y) * 40.f)) * std::max(0.f, 1 - r);
    // Forces alpha to 0 at the rim. The halo alone would still be about 0.0055 at r = 1, more than
    // one step of 255, and could show the square outline of the sprite.
    a *= Smooth(1.f, 0.85f, r);
    return {1, 1, 1, std::clamp(a, 0.f, 1.f)};
}

// ---- moon ----
// Day n of a 30-day cycle (n/30: 0 new, 0.5 full); waxing is lit on the right as seen from the north.
RGBA MoonPhase(float u, float v, float f) {
    float x = u * 2 - 1, y = v * 2 - 1, r = std::sqrt(x * x + y * y);
    if (r > 0.96f) return {0, 0, 0, 0};
    // Half the width of the disc at this height. Scaling it by the cosine of the phase gives the
    // terminator its elliptical curve.
    float w = std::sqrt(std::max(0.f, 0.96f * 0.96f - y * y));
    float c = std::cos(2 * kPi * f);
    // While waxing, the part with x > w * c is lit: nothing at f = 0 (c = 1), the right half at
    // 0.25 (c = 0), everything at 0.5 (c = -1). While waning the test is mirrored to x < -w * c,
    // so f = 0.75 lights the left half. Both forms agree on a full disc at 0.5.
    float edge = f <= 0.5f ? x - w * c : -w * c - x;   // > 0 is lit
    float lit = Smooth(-0.02f, 0.02f, edge);
    float maria = 0.78f + 0.22f * Fbm(u * 6 + 3, v * 6 + 1);
    float limb = 0.85f + 0.15f * std::sqrt(std::max(0.f, 1 - r * r));
    // The 0.05 floor keeps the unlit part faintly visible instead of black.
    float k = (0.05f + 0.95f * lit) * maria * limb;
    float a = Smooth(0.96f, 0.94f, r);
    return {k * 0.98f, k * 0.96f, k * 0.9f, a};
}

// ---- planets ----
struct Body { const char* name; RGBA base, band; float bands; bool emissive; };
// The name is part of the output file name, and PlanetDisc also compares it to pick the ringed
// body. bands = 0 selects patchy noise in Surface instead of stripes, and emissive selects the
// glowing branch of PlanetDisc. The order matters to the Chinese names in main.
const Body kBodies[] = {
    {"SUN", {1.0f, 0.86f, 0.45f, 1}, {1.0f, 0.62f, 0.2f, 1}, 0, true},
    {"MERCURY", {0.62f, 0.58f, 0.55f, 1}, {0.45f, 0.42f, 0.4f, 1}, 0, false},
    {"VENUS", {0.95f, 0.88f, 0.68f, 1}, {0.85f, 0.75f, 0.5f, 1}, 3, false},
    {"MARS", {0.85f, 0.42f, 0.22f, 1}, {0.6f, 0.28f, 0.15f, 1}, 0, false},
    {"JUPITER", {0.88f, 0.78f, 0.64f, 1}, {0.7f, 0.5f, 0.36f, 1}, 9, false},
    {"SATURN", {0.93f, 0.85f, 0.62f, 1}, {0.78f, 0.66f, 0.44f, 1}, 7, false},
    {"URANUS", {0.62f, 0.86f, 0.9f, 1}, {0.55f, 0.8f, 0.86f, 1}, 2, false},
    {"NEPTUNE", {0.32f, 0.48f, 0.92f, 1}, {0.25f, 0.38f, 0.8f, 1}, 3, false},
    {"PLUTO", {0.78f, 0.7f, 0.62f, 1}, {0.55f, 0.48f, 0.42f, 1}, 0, false},
    {"MOON", {0.8f, 0.8f, 0.78f, 1}, {0.55f, 0.55f, 0.54f, 1}, 0, false},
};

// Mixes base towards band by t; lon and lat are in radians. Shared by the discs and the maps, so a
// change of pattern shows in both.
RGBA Surface(const Body& b, float lon, float lat) {
    float t;
    // From pole to pole lat covers pi, so the sine runs through exactly b.bands cycles, 9 for
    // Jupiter. The noise shifts the phase by at most about 0.58 radians, which makes the stripes
    // wavy.
    if (b.bands > 0) t = 0.5f + 0.5f * std::sin(lat * b.bands * 2 + 0.6f * Fbm(lon * 4, lat * 8));
    else t = Fbm(lon * 6, lat * 6);
    RGBA c{b.base.r + (b.band.r - b.base.r) * t, b.base.g + (b.band.g - b.base.g) * t,
           b.base.b + (b.band.b - b.base.b) * t, 1};
    return c;
}

// A lit disc (the light from the upper left) for the legacy set, drawn as a billboard; the Sun glows.
RGBA PlanetDisc(const Body& b, float u, float v) {
    float x = u * 2 - 1, y = v * 2 - 1, r = std::sqrt(x * x + y * y);
    // The glowing body gets a smaller disc, so the halo has room to fade out before the picture
    // ends.
    float discR = b.emissive ? 0.55f : 0.9f;
    if (b.emissive) {
        // Constant 1 inside the disc, since the distance is held at 0 there, then an exponential
        // fall outside it. The Smooth factor brings it to 0 at r = 1.
        float glow = std::exp(-std::max(0.f, r - discR) * 7.f) * Smooth(1.f, 0.9f, r);
        float disc = Smooth(discR + 0.02f, discR - 0.02f, r);
        RGBA s = Surface(b, x * 2, y * 2);
        float k = 0.9f + 0.1f * s.g;
        // Alpha takes the larger of disc and halo, so the disc is opaque and the halo starts at
        // 0.8 of full strength. The body colour is returned outside the disc too, because the halo
        // needs it.
        return {std::min(1.f, b.base.r * k + disc * 0.2f), b.base.g * k + disc * 0.1f, b.base.b * k, std::max(disc, glow * 0.8f)};
    }
    if (r > discR + 0.02f) {
        // Saturn's ring, seen a little from above.
        if (std::string(b.name) == "SATURN") {
            // Dividing y by 0.35 flattens the circle into an ellipse: the outer edge reaches 0.98
            // along x but only 0.343 along y. rr is the radius relative to that outer edge.
            float ry = y / 0.35f, rr = std::sqrt(x * x + ry * ry) / 0.98f;
            if (rr > 0.62f && rr < 1.0f) return {0.85f, 0.78f, 0.6f, 0.8f};
        }
        return {0, 0, 0, 0};
    }
    // Height of the sphere above the picture plane. The soft rim reaches slightly past discR,
    // where the root would turn negative, hence the max.
    float z = std::sqrt(std::max(0.f, 1 - (r / discR) * (r / discR)));
    float nx = x / discR, ny = y / discR;
    // Lambert shading with a light direction of (-0.45, 0.45, 0.77), whose length is almost 1.
    // Change the three together so that it stays so, or the overall brightness shifts.
    float lit = std::max(0.f, nx * -0.45f + ny * 0.45f + z * 0.77f);
    // asin turns the position on the disc into angles, so stripes crowd towards the poles as on a
    // sphere. In the soft rim nx can reach about 1.02, and without the clamp asin would return
    // NaN.
    RGBA s = Surface(b, std::asin(std::clamp(nx, -1.f, 1.f)) + 2, std::asin(std::clamp(ny, -1.f, 1.f)));
    float k = 0.12f + 0.88f * lit;
    return {s.r * k, s.g * k, s.b * k, Smooth(discR + 0.02f, discR - 0.02f, r)};
}

RGBA PlanetMap(const Body& b, float u, float v) {
    // Equirectangular map: u covers longitudes 0 to 2 pi, and v covers latitudes from -pi/2 at the
    // bottom to pi/2 at the top. It is unlit, unlike PlanetDisc.
    RGBA s = Surface(b, u * 2 * kPi, (v - 0.5f) * kPi);
    return s;
}

// ---- nebula fallback: a soft cloud for a picture that is missing ----
RGBA Nebula(float u, float v) {
    float x = u * 2 - 1, y = v * 2 - 1, r = std::sqrt(x * x + y * y);
    float n = Fbm(u * 4, v * 4);
    // The radial part is full up to r of about 0.29 and reaches 0 at r = 1, so the corners are
    // transparent. The noise then thins the cloud to no less than 0.4 of that.
    float a = std::clamp((1 - r) * 1.4f, 0.f, 1.f) * (0.4f + 0.6f * n);
    return {0.6f + 0.4f * n, 0.45f + 0.3f * n, 0.8f, a * 0.8f};
}

// ---- sky overlays ----
RGBA EyepieceRing(float u, float v) {
    float x = u * 2 - 1, y = v * 2 - 1, r = std::sqrt(x * x + y * y);
    // Full strength at r = 0.985 and gone 0.012 to either side, so the line ends at 0.997, just
    // inside the picture.
    float ring = Smooth(0.012f, 0.0f, std::fabs(r - 0.985f));
    float ticks = 0;
    float ang = std::atan2(y, x);
    for (int k = 0; k < 4; ++k) {
        float a = float(k) * kPi * 0.5f;
        // remainder wraps the difference into -pi to pi. The tick at 3 pi/2 needs that, because
        // atan2 reports the same direction as -pi/2.
        float d = std::fabs(std::remainder(ang - a, 2 * kPi));
        // d * r is an arc length, which keeps the tick equally wide along its length instead of
        // widening outwards.
        if (r > 0.9f && r < 0.985f && d * r < 0.006f) ticks = 1;
    }
    return {0.85f, 0.9f, 1.0f, std::max(ring, ticks) * 0.85f};
}

// Points along +x from the centre: a shaft and a head.
RGBA Arrow(float u, float v) {
    float x = u, y = (v - 0.5f) * 2;
    // The shaft runs on to 0.62 while the head starts at 0.55. The overlap leaves no gap when max
    // joins them.
    float shaft = (x > 0.05f && x < 0.62f) ? Smooth(0.16f, 0.12f, std::fabs(y)) : 0;
    float head = 0;
    if (x >= 0.55f && x < 0.98f) {
        // Half the height of the head: 0.9 at x = 0.55, shrinking linearly to 0 at the tip, x =
        // 0.98.
        float half = (0.98f - x) / 0.43f * 0.9f;
        head = Smooth(half + 0.03f, half - 0.03f, std::fabs(y));
    }
    return {0.55f, 0.85f, 1.0f, std::max(shaft, head)};
}

// ---- HUD icons: white shapes on transparent, 128×128 ----
float Seg(float px, float py, float ax, float ay, float bx, float by) {
    // Distance from (px, py) to the segment a-b. Clamping t to the segment gives strokes round
    // ends: for (-0.55, 0) to (0.55, 0), the point (0.8, 0) projects to t = 1.23, is held at 1 and
    // measures 0.25. The end points must differ, or the division is 0 / 0.
    float dx = bx - ax, dy = by - ay;
    float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.f, 1.f);
    float ex = px - ax - dx * t, ey = py - ay - dy * t;
    return std::sqrt(ex * ex + ey * ey);
}
// Distance to the circle line itself, never negative, so it only becomes visible after Stroke.
// Disc, in contrast, is negative inside and can be used as a filled shape directly.
float Ring(float x, float y, float cx, float cy, float r) { return std::fabs(std::hypot(x - cx, y - cy) - r); }
float Disc(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }
float Box(float x, float y, float cx, float cy, float hw, float hh) {
    // hw and hh are half sizes. The result is the distance to the box outside and negative inside,
    // so fabs of it gives the outline, and subtracting a constant grows the box with rounded
    // corners.
    float dx = std::fabs(x - cx) - hw, dy = std::fabs(y - cy) - hh;
    return std::hypot(std::max(dx, 0.f), std::max(dy, 0.f)) + std::min(std::max(dx, dy), 0.f);
}
constexpr float kStroke = 0.045f;

// sdf is at or below 0 inside the white shape and positive outside, with y pointing up. name
// becomes the file name.
struct Icon { const char* name; std::function<float(float, float)> sdf; };  // x, y in [-1, 1]

float Stroke(float d) { return d - kStroke; }
// The smallest distance is the union of the shapes. The list must not be empty, since the result
// of min_element is dereferenced.
float Min(std::initializer_list<float> v) { return *std::min_element(v.begin(), v.end()); }

// Shapes are combined through their distances: Min joins, std::max keeps the overlap, and max with
// a negated distance cuts away. Parts passed through Stroke are lines, the others are filled.
const Icon kIcons[] = {
    {"home", [](float x, float y) {
         return Stroke(Min({Seg(x, y, -0.7f, 0.05f, 0, 0.7f), Seg(x, y, 0, 0.7f, 0.7f, 0.05f), Seg(x, y, -0.5f, 0.1f, -0.5f, -0.65f),
                            Seg(x, y, 0.5f, 0.1f, 0.5f, -0.65f), Seg(x, y, -0.5f, -0.65f, 0.5f, -0.65f),
                            std::fabs(Box(x, y, 0, -0.4f, 0.14f, 0.25f))})); }},
    {"search", [](float x, float y) {
         // The handle starts about 0.44 from the centre of the ring, whose radius is 0.42, so the
         // two strokes touch.
         return Stroke(Min({Ring(x, y, -0.15f, 0.15f, 0.42f), Seg(x, y, 0.16f, -0.16f, 0.62f, -0.62f)})); }},
    {"close", [](float x, float y) {
         return Stroke(Min({Seg(x, y, -0.55f, -0.55f, 0.55f, 0.55f), Seg(x, y, -0.55f, 0.55f, 0.55f, -0.55f)})); }},
    {"back", [](float x, float y) {
         return Stroke(Min({Seg(x, y, 0.25f, 0.6f, -0.35f, 0), Seg(x, y, -0.35f, 0, 0.25f, -0.6f)})); }},
    {"plus", [](float x, float y) { return Stroke(Min({Seg(x, y, -0.55f, 0, 0.55f, 0), Seg(x, y, 0, -0.55f, 0, 0.55f)})); }},
    {"minus", [](float x, float y) { return Stroke(Seg(x, y, -0.55f, 0, 0.55f, 0)); }},
    {"play", [](float x, float y) {
         return Stroke(Min({Seg(x, y, -0.35f, 0.55f, -0.35f, -0.55f), Seg(x, y, -0.35f, 0.55f, 0.55f, 0),
                            Seg(x, y, -0.35f, -0.55f, 0.55f, 0)})); }},
    {"pause", [](float x, float y) { return Stroke(Min({Seg(x, y, -0.25f, 0.5f, -0.25f, -0.5f), Seg(x, y, 0.25f, 0.5f, 0.25f, -0.5f)})); }},
    {"compass", [](float x, float y) {
         // The last term is a filled triangle with its tip at y = 0.55 and its base at y = 0.05,
         // about 0.23 wide to each side.
         return Min({Stroke(Ring(x, y, 0, 0, 0.75f)), Stroke(Seg(x, y, 0, -0.45f, 0, 0.45f)),
                     std::max(std::fabs(x) * 2.2f + (y - 0.55f) * 1.0f, -(y - 0.05f)) }); }},
    {"compass_point", [](float x, float y) {
         return std::max(std::fabs(x) * 3.0f + y - 0.8f, -(y + 0.2f)); }},
    {"location", [](float x, float y) {
         float pin = std::max(Disc(x, y, 0, 0.2f, 0.45f), 0.f);
         float tail = std::max(std::fabs(x) * 1.6f - (y + 0.7f) * 0.8f, y - 0.2f);
         return Min({Stroke(std::fabs(std::min(pin, tail))), Stroke(Ring(x, y, 0, 0.2f, 0.15f))}); }},
    {"voice", [](float x, float y) {
         // In the two arcs, max with a term in -x drops what lies to the left, so only the
         // right-hand parts of the circles remain as waves.
         return Min({Stroke(std::fabs(Box(x, y, -0.45f, 0, 0.12f, 0.2f))), Stroke(Seg(x, y, -0.33f, 0.2f, 0.0f, 0.5f)),
                     Stroke(Seg(x, y, -0.33f, -0.2f, 0.0f, -0.5f)), Stroke(Seg(x, y, 0, 0.5f, 0, -0.5f)),
                     Stroke(std::max(Ring(x, y, 0.05f, 0, 0.35f), -x + 0.2f)), Stroke(std::max(Ring(x, y, 0.05f, 0, 0.6f), -x + 0.3f))}); }},
    {"gyro", [](float x, float y) {
         // The penalty grows steeply once |y| passes 0.35 and pushes the ring out of the stroke
         // there, leaving one arc on the left and one on the right.
         return Min({Stroke(std::fabs(Box(x, y, 0, 0, 0.32f, 0.6f) - 0.08f)), Stroke(Ring(x, y, 0, 0, 0.8f) + 10 * std::max(0.f, std::fabs(y) - 0.35f))}); }},
    {"eye", [](float x, float y) {
         // The overlap of two discs shifted up and down by 0.55 is an almond, 0.85 - 0.55 = 0.3
         // high to each side of the middle.
         float lens = std::max(Disc(x, y, 0, -0.55f, 0.85f), Disc(x, y, 0, 0.55f, 0.85f));
         return Min({Stroke(std::fabs(lens)), Disc(x, y, 0, 0, 0.2f)}); }},
    {"ee", [](float x, float y) {   // the eyepiece: a barrel with a lens
         return Min({Stroke(std::fabs(Box(x, y, 0, -0.1f, 0.3f, 0.45f))), Stroke(std::fabs(Box(x, y, 0, 0.5f, 0.42f, 0.12f))),
                     Stroke(Seg(x, y, -0.3f, -0.2f, 0.3f, -0.2f))}); }},
    {"xj", [](float x, float y) {   // the camera
         return Min({Stroke(std::fabs(Box(x, y, 0, -0.08f, 0.7f, 0.45f) - 0.05f)), Stroke(Ring(x, y, 0, -0.08f, 0.25f)),
                     Stroke(Seg(x, y, -0.25f, 0.42f, 0.25f, 0.42f))}); }},
    {"mirror", [](float x, float y) {   // left-right flip
         // Two triangles point at the centre line. The left one is filled; fabs turns the right
         // one into an outline.
         return Min({Stroke(Seg(x, y, 0, 0.7f, 0, -0.7f)), Stroke(std::max(std::fabs(y) * 0.9f + x + 0.15f, -(x + 0.65f)) + 0.0f),
                     Stroke(std::fabs(std::max(std::fabs(y) * 0.9f - x + 0.15f, x - 0.65f)))}); }},
    {"star", [](float x, float y) {
         float a = std::atan2(x, y), r = std::hypot(x, y);
         float k = std::cos(std::floor(0.5f + a * 5 / (2 * kPi)) * 2 * kPi / 5 - a);
         float star = r * (0.6f + 0.4f * std::fabs(std::fmod(std::fabs(a) * 5 / kPi + 100, 2.f) - 1)) - 0.45f;
         (void)k;
         return star; }},
    {"settings", [](float x, float y) {
         float a = std::atan2(y, x), r = std::hypot(x, y);
         // The cosine is positive in eight sectors around the circle, which raises the rim from
         // 0.62 to 0.74 and makes eight teeth. The 0.28 in the next line cuts the hole.
         float teeth = 0.62f + 0.12f * (std::cos(a * 8) > 0 ? 1.f : 0.f);
         return Min({std::max(r - teeth, 0.28f - r)}); }},
    {"check", [](float x, float y) { return Stroke(Min({Seg(x, y, -0.55f, 0, -0.15f, -0.45f), Seg(x, y, -0.15f, -0.45f, 0.6f, 0.45f)})); }},
    {"info", [](float x, float y) {
         return Min({Stroke(Ring(x, y, 0, 0, 0.75f)), Stroke(Seg(x, y, 0, -0.4f, 0, 0.1f)), Disc(x, y, 0, 0.35f, 0.08f)}); }},
    {"arrow_up", [](float x, float y) { return Stroke(Min({Seg(x, y, -0.5f, -0.2f, 0, 0.35f), Seg(x, y, 0, 0.35f, 0.5f, -0.2f)})); }},
    {"arrow_down", [](float x, float y) { return Stroke(Min({Seg(x, y, -0.5f, 0.2f, 0, -0.35f), Seg(x, y, 0, -0.35f, 0.5f, 0.2f)})); }},
    {"arrow_left", [](float x, float y) { return Stroke(Min({Seg(x, y, 0.2f, -0.5f, -0.35f, 0), Seg(x, y, -0.35f, 0, 0.2f, 0.5f)})); }},
    {"arrow_right", [](float x, float y) { return Stroke(Min({Seg(x, y, -0.2f, -0.5f, 0.35f, 0), Seg(x, y, 0.35f, 0, -0.2f, 0.5f)})); }},
    {"circle", [](float x, float y) { return Disc(x, y, 0, 0, 0.92f); }},
    {"ring", [](float x, float y) { return Stroke(Ring(x, y, 0, 0, 0.85f)); }},
    {"dot", [](float x, float y) { return Disc(x, y, 0, 0, 0.3f); }},
    {"aim", [](float x, float y) {
         return Stroke(Min({Ring(x, y, 0, 0, 0.55f), Seg(x, y, 0, 0.35f, 0, 0.9f), Seg(x, y, 0, -0.35f, 0, -0.9f),
                            Seg(x, y, 0.35f, 0, 0.9f, 0), Seg(x, y, -0.35f, 0, -0.9f, 0)})); }},
    {"panel", [](float x, float y) { return Box(x, y, 0, 0, 0.8f, 0.8f) - 0.18f; }},
    // The display's side menu and its toggles.
    {"menu", [](float x, float y) {
         return Stroke(Min({Seg(x, y, -0.55f, 0.4f, 0.55f, 0.4f), Seg(x, y, -0.55f, 0, 0.55f, 0), Seg(x, y, -0.55f, -0.4f, 0.55f, -0.4f)})); }},
    {"red", [](float x, float y) {   // night vision: a crescent
         // The second disc is negated, so max removes it from the first and leaves the crescent.
         return std::max(Disc(x, y, 0, 0, 0.7f), -Disc(x, y, 0.32f, 0.22f, 0.55f)); }},
    {"grid_eq", [](float x, float y) {   // a globe with parallels
         // The parallels at y = 0.36 end at 0.62 because the circle of radius 0.72 is that wide
         // there. The meridian is a circle in stretched x, and dividing by 2.2 gives it back the
         // normal line width where it crosses the equator.
         return Stroke(Min({Ring(x, y, 0, 0, 0.72f), Seg(x, y, -0.72f, 0, 0.72f, 0), Seg(x, y, -0.62f, 0.36f, 0.62f, 0.36f),
                            Seg(x, y, -0.62f, -0.36f, 0.62f, -0.36f), std::fabs(std::hypot(x * 2.2f, y) - 0.72f) / 2.2f})); }},
    {"grid_hz", [](float x, float y) {   // a dome over the horizon
         // The second term cuts the circle off below y = -0.35, the height of its centre and of
         // the horizon line.
         float dome = std::max(Ring(x, y, 0, -0.35f, 0.8f), -(y + 0.35f));
         return Stroke(Min({dome, Seg(x, y, -0.85f, -0.35f, 0.85f, -0.35f), std::max(std::fabs(std::hypot(x * 2.5f, y + 0.35f) - 0.8f) / 2.5f, -(y + 0.35f))})); }},
    {"nebula", [](float x, float y) {   // a spiral cloud
         float r = std::hypot(x, y), a = std::atan2(y, x);
         // Wrapping by pi instead of 2 pi gives two opposite arms, and r * 5 winds them outwards.
         // Multiplying by r turns the angle into a length, so the arms keep a similar thickness.
         float arm = std::fabs(std::remainder(a - r * 5.0f, kPi)) * r;
         return std::min(std::max(arm - 0.1f, r - 0.8f), Disc(x, y, 0, 0, 0.16f)); }},
    {"constellation", [](float x, float y) {   // stars joined by lines
         return Min({Stroke(Seg(x, y, -0.65f, -0.45f, -0.2f, 0.15f)), Stroke(Seg(x, y, -0.2f, 0.15f, 0.3f, -0.05f)),
                     Stroke(Seg(x, y, 0.3f, -0.05f, 0.6f, 0.55f)), Disc(x, y, -0.65f, -0.45f, 0.12f), Disc(x, y, -0.2f, 0.15f, 0.12f),
                     Disc(x, y, 0.3f, -0.05f, 0.12f), Disc(x, y, 0.6f, 0.55f, 0.12f)}); }},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: skymap_assetgen OUT_DIR ASSETS_DIR\n");
        // Wrong usage has its own exit code, apart from the 1 returned when a picture fails.
        return 64;
    }
    const std::string out = argv[1];
    // Combined with &= and not &&, so that each Save still runs after an earlier failure and one
    // run reports all the pictures that fail.
    bool ok = true;

    // Drawn once here rather than at every start, where it cost some 25 times what loading it does.
    ok &= SaveGalaxyMap(out, argv[2]);

    // Star sprites: one per level (1 brightest … 7 faintest), and the shared glow the merged mesh uses.
    ok &= Save(out, "Textures/Star/glow", Paint(64, 64, [](float u, float v) { return StarGlow(u, v, 0.22f, 0.0f); }));
    for (int lv = 1; lv <= 7; ++lv) {
        // The core shrinks evenly with the level, from 0.295 at level 1 to 0.145 at level 7.
        float core = 0.32f - 0.025f * float(lv);
        float spikes = lv <= 2 ? 0.25f : 0.f;
        ok &= Save(out, "Textures/Star/star_lv" + std::to_string(lv),
                   Paint(64, 64, [=](float u, float v) { return StarGlow(u, v, core, spikes); }));
    }
    // Moon phases 1..30.
    for (int n = 1; n <= 30; ++n) {
        // n = 30 gives f = 1, the same new moon as f = 0, so the new moon is picture 30 and the
        // full moon is picture 15.
        float f = float(n) / 30.f;
        ok &= Save(out, "MoonPhase/" + std::to_string(n), Paint(128, 128, [f](float u, float v) { return MoonPhase(u, v, f); }));
    }
    // Bodies: discs for the legacy billboards, surface maps for the new spheres.
    for (const Body& b : kBodies) {
        ok &= Save(out, std::string("Textures/Planet/") + b.name, Paint(128, 128, [&b](float u, float v) { return PlanetDisc(b, u, v); }));
        // Twice as wide as high, because the map covers 2 pi of longitude and pi of latitude.
        ok &= Save(out, std::string("Textures/PlanetMap/") + b.name, Paint(256, 128, [&b](float u, float v) { return PlanetMap(b, u, v); }));
    }
    // Search-row pictures: the bodies by their Chinese names, and one for every star row.
    {
        // Matched to kBodies by index alone. A body added, removed or moved there needs the same
        // change here, or pictures get the wrong name or the loop reads past the end of this
        // array.
        const char* namesCh[] = {"日", "水星", "金星", "火星", "木星", "土星", "天王星", "海王星", "冥王星", "月"};
        for (size_t i = 0; i < std::size(kBodies); ++i) {
            const Body& b = kBodies[i];
            ok &= Save(out, std::string("SerchIcon/") + namesCh[i], Paint(96, 96, [&b](float u, float v) { return PlanetDisc(b, u, v); }));
        }
        ok &= Save(out, "SerchIcon/star", Paint(96, 96, [](float u, float v) { return StarGlow(u, v, 0.28f, 0.25f); }));
    }
    ok &= Save(out, "Textures/NebulaFallback", Paint(128, 128, Nebula));
    ok &= Save(out, "Textures/Eyepiece", Paint(512, 512, EyepieceRing));
    ok &= Save(out, "Textures/Arrow", Paint(128, 64, Arrow));
    for (const Icon& icon : kIcons) {
        const auto& sdf = icon.sdf;
        ok &= Save(out, std::string("UI/Icons/") + icon.name, Paint(128, 128, [&sdf](float u, float v) {
            float d = sdf(u * 2 - 1, v * 2 - 1);
            // Turns distance into coverage: 1 from 0.02 inside the edge, 0.5 on it and 0 from 0.02
            // outside, a soft border of about 2.6 pixels.
            return RGBA{1, 1, 1, Smooth(0.02f, -0.02f, d)};
        }));
    }
    return ok ? 0 : 1;
}
