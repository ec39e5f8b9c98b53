// The names of the objects the search walks, as the sky managers hold them now, folded once and
// matched together with the name index at every keystroke. The snapshot follows the managers: it is
// checked against them on every use and rebuilt when an object or a name changed (user stars).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hud/HudSearchNames.h"
#include "hud/SerchData.h"
#include "sky/PlanetObject.h"
#include "sky/SkyObjects.h"

namespace skymap::search {

enum Section : int { Constellations = 0, Planets = 1, Nebulae = 2, Stars = 3, SectionCount = 4 };

class LiveNames {
public:
    struct Item {
        void* object = nullptr;
        std::string name, name2;  // the names compared with the manager (name2: English name, nebula key)
        int indexed = -1;         // the object in the name index, or −1
        std::string foldedRow;    // a nebula's row text ("M42 星云") folded, for the host's exact search
    };
    // The best rank of an item and the index alias that gave it when an alias did (else −1).
    struct Match {
        Rank rank = Rank::None;
        int alias = -1;
    };

    explicit LiveNames(const NameIndex& index) : index_(index) {}

    // Brings the snapshot up to date with the sky managers (which may be missing).
    void Refresh();
    const std::vector<Item>& items(Section s) const { return items_[s]; }

    // Every item's match for a folded text (items with Rank::None did not match).
    void MatchAll(std::string_view folded);
    const std::vector<Match>& matches(Section s) const { return matches_[s]; }

private:
    bool Same(Section s, size_t i, const void* object, std::string_view name, std::string_view name2) const;
    void Rebuild();

    const NameIndex& index_;
    std::vector<Item> items_[SectionCount];
    std::vector<Match> matches_[SectionCount];
    Haystack hay_;  // payload: section × 2^24 + item
    std::vector<NameIndex::Best> best_;
};

// The rows of a live search for a text: the sections in their order (constellations when
// `constellations`, the solar system, nebulae when `nebulae`, stars), each with its heading before
// its first hit; within a section exact names first, then prefixes, then the rest, each in the
// source's order; at most `maxNebulae` nebulae and `maxStars` stars.
std::vector<SerchData> SearchRows(std::string_view text, bool constellations, bool nebulae, size_t maxNebulae,
                                  size_t maxStars);

// Reads the name index and folds the sky's names now, so the first keystroke does not wait for it.
void PrepareSearch();

// The object that has a name equal to `name` once both are folded (its own name or another one),
// looked for among the bodies, then the stars, constellations and nebulae; none when nothing has it.
std::optional<SerchData> FindByFoldedName(std::string_view name);

}  // namespace skymap::search
