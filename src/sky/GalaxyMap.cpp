#include "sky/GalaxyMap.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/math.h"

namespace skymap {

namespace {

// Even-odd fill of one ring into `mask` (W × H, u = right ascension, row 0 at declination +90).
// The longitudes are unwrapped so that no edge jumps across 0h; a ring that goes once round the
// sky is closed over the north pole, so the area between two such rings — the band — comes out of
// the even-odd rule.
void FillRing(const nlohmann::json& ring, int W, int H, std::vector<std::uint8_t>& mask,
              std::vector<std::vector<float>>& rows) {
    std::vector<Vector2> pts;
    pts.reserve(ring.size() + 3);
    for (const auto& p : ring) {
        if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) continue;
        float x = float(std::fmod(p[0].get<double>(), 360.0)) / 360.0f * float(W);
        const float y = (90.0f - p[1].get<float>()) / 180.0f * float(H);
        if (!pts.empty()) {
            while (x - pts.back().x > W * 0.5f) x -= float(W);
            while (x - pts.back().x < -W * 0.5f) x += float(W);
        }
        pts.emplace_back(x, y);
    }
    if (pts.size() < 3) return;
    float close = pts.front().x - pts.back().x;
    close -= float(W) * std::round(close / float(W));
    const float xe = pts.back().x + close;
    if (std::fabs(xe - pts.front().x) > W * 0.5f) {
        // The first point again, one turn on: the two risers fold onto one column and cancel.
        const float y0 = pts.front().y;
        pts.emplace_back(xe, y0);
        pts.emplace_back(xe, -1.0f);
        pts.emplace_back(pts.front().x, -1.0f);
    }
    for (auto& r : rows) r.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
        Vector2 a = pts[i], b = pts[(i + 1) % pts.size()];
        if (a.y == b.y) continue;
        if (a.y > b.y) std::swap(a, b);
        const int r0 = std::max(0, int(a.y + 0.5f)), r1 = std::min(H, int(b.y + 0.5f));
        for (int row = r0; row < r1; ++row) {
            const float yc = float(row) + 0.5f;
            if (yc >= a.y && yc < b.y) rows[row].push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
        }
    }
    for (int row = 0; row < H; ++row) {
        auto& xs = rows[row];
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            for (int x = int(std::floor(xs[k] + 0.5f)); x < int(std::floor(xs[k + 1] + 0.5f)); ++x)
                mask[size_t(row) * W + size_t(((x % W) + W) % W)] ^= 1;
    }
}

// Box blur: wraps in right ascension, clamps at the poles.
void Blur(std::vector<float>& img, int W, int H, int radius) {
    std::vector<float> tmp(img.size());
    const float n = float(2 * radius + 1);
    for (int y = 0; y < H; ++y) {
        const float* row = &img[size_t(y) * W];
        float acc = 0;
        for (int x = -radius; x <= radius; ++x) acc += row[((x % W) + W) % W];
        for (int x = 0; x < W; ++x) {
            tmp[size_t(y) * W + x] = acc / n;
            acc += row[(x + radius + 1) % W] - row[((x - radius) % W + W) % W];
        }
    }
    for (int x = 0; x < W; ++x) {
        auto at = [&](int y) { return tmp[size_t(std::clamp(y, 0, H - 1)) * W + x]; };
        float acc = 0;
        for (int y = -radius; y <= radius; ++y) acc += at(y);
        for (int y = 0; y < H; ++y) {
            img[size_t(y) * W + x] = acc / n;
            acc += at(y + radius + 1) - at(y - radius);
        }
    }
}

}  // namespace

std::vector<std::uint8_t> GalaxyMap::Draw(const std::string& outlineJson, int width, int height) {
    nlohmann::json doc = nlohmann::json::parse(outlineJson, nullptr, false);
    if (doc.is_discarded() || !doc.contains("levels") || !doc["levels"].is_array()) return {};
    // Faint and widest (ol1) to the brightest core (ol5).
    static constexpr float kWeights[] = {0.16f, 0.16f, 0.18f, 0.22f, 0.28f};
    std::vector<float> total(size_t(width) * height, 0.0f);
    std::vector<std::uint8_t> mask(total.size());
    std::vector<std::vector<float>> rows(static_cast<size_t>(height));
    for (const auto& level : doc["levels"]) {
        const std::string name = level.value("level", std::string());
        if (name.size() != 3 || name.compare(0, 2, "ol") != 0 || name[2] < '1' || name[2] > '5') continue;
        const float weight = kWeights[name[2] - '1'];
        std::fill(mask.begin(), mask.end(), std::uint8_t(0));
        if (level.contains("rings") && level["rings"].is_array())
            for (const auto& ring : level["rings"])
                if (ring.is_array()) FillRing(ring, width, height, mask, rows);
        for (size_t i = 0; i < mask.size(); ++i)
            if (mask[i]) total[i] += weight;
    }
    // The same softening (about 1° of spread) at any size: two box passes of 3 texels at 1024
    // across, more passes of 1 texel on a smaller map, matching the variance.
    const int radius = std::max(1, 3 * width / 1024);
    const double target = 8.0 * (double(width) / 1024.0) * (double(width) / 1024.0);
    const int passes = std::max(1, int(std::lround(target / (radius * (radius + 1) / 3.0))));
    for (int i = 0; i < passes; ++i) Blur(total, width, height, radius);
    std::vector<std::uint8_t> out(total.size());
    for (size_t i = 0; i < total.size(); ++i) out[i] = std::uint8_t(std::min(1.0f, total[i]) * 255.0f + 0.5f);
    return out;
}

}  // namespace skymap
