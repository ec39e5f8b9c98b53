#include "astro/StarMotion.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "platform/core/log.h"
#include "platform/ui/resources.h"

namespace skymap {

namespace {

struct Table {
    bool loaded = false;
    std::unordered_map<int, ProperMotion> rows;
};

Table& TheTable() {
    static Table t;
    return t;
}

// Lines "HIP<tab>pmRA<tab>pmDE"; '#' lines are comments.
void Load(Table& t) {
    t.loaded = true;
    std::string text;
    if (!Resources::ReadText("Stars/hip_pm.tsv", text)) {
        CustomDebug::LogWarning("no proper motions (Stars/hip_pm.tsv): stars stand at their J2000 places");
        return;
    }
    t.rows.reserve(120000);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* eol = p;
        while (eol < end && *eol != '\n') ++eol;
        if (*p != '#') {
            int hip = 0;
            auto r = std::from_chars(p, eol, hip);
            if (r.ec == std::errc()) {
                char* next = nullptr;
                std::string line(r.ptr, eol);
                const double ra = std::strtod(line.c_str(), &next);
                const char* after = next;
                const double dec = std::strtod(after, &next);
                if (next != after) t.rows[hip] = {float(ra), float(dec)};
            }
        }
        p = eol + 1;
    }
}

}  // namespace

const ProperMotion* FindProperMotion(std::string_view hipId) {
    Table& t = TheTable();
    if (!t.loaded) Load(t);
    int hip = 0;
    auto r = std::from_chars(hipId.data(), hipId.data() + hipId.size(), hip);
    if (r.ec != std::errc() || r.ptr != hipId.data() + hipId.size()) return nullptr;
    auto it = t.rows.find(hip);
    return it == t.rows.end() ? nullptr : &it->second;
}

int ProperMotionCount() {
    Table& t = TheTable();
    if (!t.loaded) Load(t);
    return int(t.rows.size());
}

void ResetStarMotionForTests() { TheTable() = Table(); }

}  // namespace skymap
