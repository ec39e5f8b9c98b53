// The search's name matching: the fold that makes typed text and names comparable (case, widths,
// spaces and marks, tone marks, traditional characters), the haystack that finds a folded text in
// many names at once, and the index of every other name of the catalogue's objects
// (assets/Search/names.tsv and fold.tsv, made by tools/names). No scene objects here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skymap::search {

// How well a name matches a text, best first.
enum class Rank : std::uint8_t { Exact = 0, Prefix = 1, Contains = 2, None = 3 };

// Traditional (and regional variant) characters → simplified.
class FoldTable {
public:
    // Lines "character<TAB>simplified"; '#' lines and bad lines are skipped. Gives the pairs read.
    size_t Parse(std::string_view text);
    char32_t Map(char32_t c) const {
        auto it = map_.find(c);
        return it == map_.end() ? c : it->second;
    }

private:
    std::unordered_map<char32_t, char32_t> map_;
};

// The fold: ASCII and full-width letters lower-cased, digits kept, other ASCII, full-width
// punctuation, spaces and dots dropped; tone marks dropped (ü → v), Greek lower-cased, Han
// characters mapped by the table. A text that was a substring stays a substring after folding.
void AppendFolded(std::string& out, std::string_view text, const FoldTable& table);
std::string Fold(std::string_view text, const FoldTable& table);

// Many folded names side by side, each with a payload; Scan reports each name holding the text
// once, with its rank. A prefix-only name reports only Exact or Prefix.
class Haystack {
public:
    void Clear();
    void Add(std::string_view folded, int payload, bool prefixOnly = false);
    size_t size() const { return starts_.size(); }
    template <class F>
    void Scan(std::string_view q, F&& report) const;

private:
    std::string text_;  // the names, each followed by '\n' (no fold keeps one)
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> lengths_;
    std::vector<int> payloads_;
    std::vector<bool> prefixOnly_;
};

template <class F>
void Haystack::Scan(std::string_view q, F&& report) const {
    if (q.empty()) return;
    const std::string_view all(text_);
    size_t i = 0;
    for (size_t pos = all.find(q); pos != std::string_view::npos;) {
        // The name holding pos: the last start not after it, searched from the previous one.
        size_t lo = i, hi = starts_.size();
        while (hi - lo > 1) {
            const size_t mid = lo + (hi - lo) / 2;
            (starts_[mid] <= pos ? lo : hi) = mid;
        }
        i = lo;
        const size_t start = starts_[i], length = lengths_[i];
        const Rank rank = pos != start ? Rank::Contains : q.size() == length ? Rank::Exact : Rank::Prefix;
        if (rank != Rank::Contains || !prefixOnly_[i]) report(payloads_[i], rank);
        // The first place in a name is its best: go on with the next name.
        pos = all.find(q, start + length + 1);
    }
}

// What the index knows an object by.
enum class Kind : std::uint8_t { Star, Nebula, Planet, Constellation };

// The other names of the catalogue's objects, each object named by its kind and key (a star's
// Hipparcos number, a nebula's key, a body's Chinese name, a constellation's English name).
class NameIndex {
public:
    // The index of the module's assets, read on first use; without the files it is empty (logged once).
    static NameIndex& Shared();

    // Lines "kind<TAB>key<TAB>alias[<TAB>extra forms[<TAB>flags]]": kind S, N, P or C; extra forms
    // already folded, space-separated, "^" before a prefix-only one; flag "p": the alias is
    // prefix-only. Gives the names read.
    size_t Parse(std::string_view names, std::string_view fold);

    const FoldTable& fold() const { return fold_; }
    std::string Fold(std::string_view text) const { return search::Fold(text, fold_); }

    // The object of a kind and key, or −1.
    int Find(Kind kind, std::string_view key) const;
    size_t objectCount() const { return objects_; }

    // The best rank of every object for a folded text, and the alias that gave it.
    struct Best {
        Rank rank = Rank::None;
        int alias = -1;
    };
    void Match(std::string_view folded, std::vector<Best>& best) const;
    const std::string& Alias(int alias) const { return aliases_[static_cast<size_t>(alias)]; }

private:
    FoldTable fold_;
    Haystack hay_;                     // payload: the alias
    std::vector<int> aliasObject_;     // alias → object
    std::vector<std::string> aliases_;  // as shown
    std::unordered_map<std::string, int> objectOf_;  // kind letter + key → object
    size_t objects_ = 0;
};

}  // namespace skymap::search
