// The search's snapshot of the sky managers' names (HudSearchLive.h).
#include "hud/HudSearchLive.h"

#include <algorithm>
#include <cstdint>

#include "sky/ConstellationLine.h"
#include "sky/NebulaManager.h"
#include "sky/StarManager.h"
#include "sky/SunSystemManager.h"

namespace skymap::search {

namespace {

// Calls f(section, object, name, name2) for every object the search walks, in the sources' order.
template <class F>
void VisitSources(F&& f) {
    if (ConstellationLine::Exists())
        for (const auto& c : ConstellationLine::singleton().Stars)
            if (c) f(Constellations, static_cast<void*>(c.get()), std::string_view(c->name), std::string_view(c->name_en));
    if (SunSystemManager::Exists())
        for (PlanetObject* p : SunSystemManager::singleton().planets)
            if (p) f(Planets, static_cast<void*>(p), std::string_view(p->name_ch), std::string_view());
    if (NebulaManager::Exists())
        for (const auto& e : NebulaManager::singleton().nebulas)
            if (e.value) f(Nebulae, static_cast<void*>(e.value.get()), std::string_view(e.value->name), std::string_view(e.key));
    if (StarManager::Exists())
        for (StarObject* s : StarManager::singleton().GetSearchStars())
            if (s) f(Stars, static_cast<void*>(s), std::string_view(s->name), std::string_view());
}

std::string_view HipOf(const StarObject* s) {
    if (s->data) return s->data->HIPID;
    if (s->dataNew) return s->dataNew->HIPID;
    return {};
}

}  // namespace

bool LiveNames::Same(Section s, size_t i, const void* object, std::string_view name, std::string_view name2) const {
    const auto& list = items_[s];
    return i < list.size() && list[i].object == object && list[i].name == name && list[i].name2 == name2;
}

void LiveNames::Refresh() {
    size_t seen[SectionCount] = {};
    bool same = true;
    VisitSources([&](Section s, void* object, std::string_view name, std::string_view name2) {
        if (same && !Same(s, seen[s], object, name, name2)) same = false;
        ++seen[s];
    });
    for (int s = 0; s < SectionCount; ++s)
        if (seen[s] != items_[s].size()) same = false;
    if (!same) Rebuild();
}

void LiveNames::Rebuild() {
    for (auto& list : items_) list.clear();
    hay_.Clear();
    std::string folded;
    VisitSources([&](Section s, void* object, std::string_view name, std::string_view name2) {
        Item item;
        item.object = object;
        item.name = name;
        item.name2 = name2;
        switch (s) {
            case Constellations: item.indexed = index_.Find(Kind::Constellation, name2); break;
            case Planets: item.indexed = index_.Find(Kind::Planet, name); break;
            case Nebulae:
                item.indexed = index_.Find(Kind::Nebula, name2);
                item.foldedRow = index_.Fold(name);
                break;
            default: {
                const std::string_view hip = HipOf(static_cast<StarObject*>(object));
                item.indexed = hip.empty() ? -1 : index_.Find(Kind::Star, hip);
            }
        }
        const int payload = (s << 24) | static_cast<int>(items_[s].size());
        // A nebula is searched by its key, its row text ("M42 星云") only by the host's exact search.
        for (std::string_view n : {s == Nebulae ? std::string_view() : name, name2}) {
            folded.clear();
            AppendFolded(folded, n, index_.fold());
            hay_.Add(folded, payload);
        }
        items_[s].push_back(std::move(item));
    });
}

void LiveNames::MatchAll(std::string_view folded) {
    for (int s = 0; s < SectionCount; ++s) matches_[s].assign(items_[s].size(), Match{});
    if (folded.empty()) return;
    index_.Match(folded, best_);
    // A single character is in too many other names: those count from their start only.
    size_t points = 0;
    for (char c : folded) points += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    const bool single = points == 1;
    hay_.Scan(folded, [this](int payload, Rank rank) {
        Match& m = matches_[payload >> 24][static_cast<size_t>(payload & 0xFFFFFF)];
        if (rank < m.rank) m.rank = rank;
    });
    // An alias counts where it does better than the object's own names.
    for (int s = 0; s < SectionCount; ++s)
        for (size_t i = 0; i < items_[s].size(); ++i) {
            const int at = items_[s][i].indexed;
            if (at < 0) continue;
            const NameIndex::Best& b = best_[static_cast<size_t>(at)];
            Match& m = matches_[s][i];
            if (b.rank < m.rank && !(single && b.rank == Rank::Contains)) m = {b.rank, b.alias};
        }
}

// ---- the rows of a live search, and the host's search by a folded name ----

namespace {

LiveNames& Live() {
    static LiveNames live(NameIndex::Shared());
    return live;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool Contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

SerchData RowOf(Section s, void* object) {
    switch (s) {
        case Constellations: return SerchData::Of(static_cast<ConstellationObject*>(object));
        case Planets: return SerchData::Of(static_cast<PlanetObject*>(object));
        case Nebulae: return SerchData::Of(static_cast<NebulaObject*>(object));
        default: return SerchData::Of(static_cast<StarObject*>(object));
    }
}

}  // namespace

void PrepareSearch() { Live().Refresh(); }

std::vector<SerchData> SearchRows(std::string_view text, bool constellations, bool nebulae, size_t maxNebulae,
                                  size_t maxStars) {
    std::vector<SerchData> rows;
    if (text.empty()) return rows;
    LiveNames& live = Live();
    live.Refresh();
    const std::string folded = NameIndex::Shared().Fold(text);
    live.MatchAll(folded);
    // A text that folds to nothing (spaces, marks) is matched as typed.
    const std::string lower = folded.empty() ? Lower(text) : std::string();
    auto raw = [&](Section s, const LiveNames::Item& item) {
        if (!folded.empty()) return false;
        switch (s) {
            case Constellations: return Contains(item.name, text) || Contains(Lower(item.name2), lower);
            case Planets: return Contains(item.name, text);
            case Nebulae: return Contains(Lower(item.name2), lower);
            default: return Contains(Lower(item.name), lower);
        }
    };
    // The words that name a whole kind, and the two everyday names of the Sun and the Moon.
    auto word = [&](Section s, const LiveNames::Item& item) {
        switch (s) {
            case Constellations: return text == "星座" ? Rank::Contains : Rank::None;
            case Planets:
                if ((item.name == "日" && text == "太阳") || (item.name == "月" && text == "月亮")) return Rank::Exact;
                return text == "太阳系" ? Rank::Contains : Rank::None;
            case Nebulae: return text == "星云" || text == "星团" ? Rank::Contains : Rank::None;
            default: return Rank::None;
        }
    };
    struct Hit {
        Rank rank;
        size_t item;
        int alias;
    };
    std::vector<Hit> hits;
    auto section = [&](Section s, const char* heading, size_t cap) {
        hits.clear();
        const auto& items = live.items(s);
        const auto& matches = live.matches(s);
        for (size_t i = 0; i < items.size(); ++i) {
            Hit h{matches[i].rank, i, matches[i].alias};
            const Rank w = word(s, items[i]);
            if (w != Rank::None && w <= h.rank) h = {w, i, -1};  // the word itself, no other name
            if (h.rank == Rank::None && raw(s, items[i])) h = {Rank::Contains, i, -1};
            if (h.rank != Rank::None) hits.push_back(h);
        }
        std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.rank < b.rank; });
        if (hits.size() > cap) hits.resize(cap);
        if (!hits.empty()) rows.push_back(SerchData::Title(heading));
        for (const Hit& h : hits) {
            rows.push_back(RowOf(s, items[h.item].object));
            if (h.alias >= 0) rows.back().matchedAlias = NameIndex::Shared().Alias(h.alias);
        }
    };
    if (constellations) section(Constellations, "星座", SIZE_MAX);
    section(Planets, "行星", SIZE_MAX);
    if (nebulae) section(Nebulae, "星云", maxNebulae);
    section(Stars, "天体", maxStars);
    return rows;
}

std::optional<SerchData> FindByFoldedName(std::string_view name) {
    const NameIndex& index = NameIndex::Shared();
    const std::string folded = index.Fold(name);
    if (folded.empty()) return std::nullopt;
    LiveNames& live = Live();
    live.Refresh();
    live.MatchAll(folded);
    for (Section s : {Planets, Stars, Constellations, Nebulae}) {
        const auto& items = live.items(s);
        for (size_t i = 0; i < items.size(); ++i) {
            // A nebula's row text ("M42 星云") names it too.
            if (live.matches(s)[i].rank == Rank::Exact || (s == Nebulae && items[i].foldedRow == folded)) {
                SerchData row = RowOf(s, items[i].object);
                if (live.matches(s)[i].alias >= 0) row.matchedAlias = index.Alias(live.matches(s)[i].alias);
                return row;
            }
        }
    }
    return std::nullopt;
}

}  // namespace skymap::search
