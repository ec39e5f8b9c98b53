// The fold, the haystack and the name index of the search (HudSearchNames.h).
#include "hud/HudSearchNames.h"

#include "platform/core/log.h"
#include "platform/ui/resources.h"

namespace skymap::search {

namespace {

// One code point from UTF-8 at s[i], advancing i; a malformed byte is taken as itself.
char32_t Next(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = extra == 3 ? b & 0x07u : extra == 2 ? b & 0x0Fu : b & 0x1Fu;
    if (extra == 0 || i + static_cast<size_t>(extra) > s.size()) return 0xFFFD;
    for (; extra > 0; --extra) {
        const auto t = static_cast<unsigned char>(s[i]);
        if ((t & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (t & 0x3Fu);
        ++i;
    }
    return c;
}

void Put(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Latin letters with the pinyin tone marks (and the umlauts names carry), by their base letter.
char LatinBase(char32_t c) {
    struct Mark {
        char32_t c;
        char base;
    };
    static constexpr Mark marks[] = {
        {0xE0, 'a'},  {0xE1, 'a'},  {0xE2, 'a'},  {0xE4, 'a'},  {0x101, 'a'}, {0x1CE, 'a'}, {0xC0, 'a'},  {0xC1, 'a'},
        {0xC4, 'a'},  {0x100, 'a'}, {0x1CD, 'a'}, {0xE8, 'e'},  {0xE9, 'e'},  {0xEA, 'e'},  {0xEB, 'e'},  {0x113, 'e'},
        {0x11B, 'e'}, {0xC8, 'e'},  {0xC9, 'e'},  {0xCA, 'e'},  {0x112, 'e'}, {0x11A, 'e'}, {0xEC, 'i'},  {0xED, 'i'},
        {0xEF, 'i'},  {0x12B, 'i'}, {0x1D0, 'i'}, {0xCC, 'i'},  {0xCD, 'i'},  {0x12A, 'i'}, {0x1CF, 'i'}, {0xF2, 'o'},
        {0xF3, 'o'},  {0xF4, 'o'},  {0xF6, 'o'},  {0x14D, 'o'}, {0x1D2, 'o'}, {0xD2, 'o'},  {0xD3, 'o'},  {0xD6, 'o'},
        {0x14C, 'o'}, {0x1D1, 'o'}, {0xF9, 'u'},  {0xFA, 'u'},  {0xFB, 'u'},  {0x16B, 'u'}, {0x1D4, 'u'}, {0xD9, 'u'},
        {0xDA, 'u'},  {0x16A, 'u'}, {0x1D3, 'u'}, {0xFC, 'v'},  {0x1D6, 'v'}, {0x1D8, 'v'}, {0x1DA, 'v'}, {0x1DC, 'v'},
        {0xDC, 'v'},  {0x1D5, 'v'}, {0x1D7, 'v'}, {0x1D9, 'v'}, {0x1DB, 'v'}, {0xF1, 'n'},  {0x144, 'n'}, {0x148, 'n'},
        {0x1F9, 'n'}, {0xE7, 'c'},  {0xE5, 'a'},  {0xF8, 'o'},
    };
    for (const Mark& m : marks)
        if (m.c == c) return m.base;
    return 0;
}

bool Dropped(char32_t c) {
    return c == 0xA0 || c == 0xB7 || (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x3003) ||
           (c >= 0x3008 && c <= 0x3011) || c == 0x30FB || c == 0xFEFF || (c >= 0xFE30 && c <= 0xFE6F);
}

}  // namespace

size_t FoldTable::Parse(std::string_view text) {
    size_t n = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        size_t i = 0;
        const char32_t from = Next(line, i);
        if (i >= line.size() || line[i] != '\t') continue;
        ++i;
        if (i >= line.size()) continue;
        const char32_t to = Next(line, i);
        if (i != line.size() && line[i] != '\r') continue;
        map_[from] = to;
        ++n;
    }
    return n;
}

void AppendFolded(std::string& out, std::string_view text, const FoldTable& table) {
    for (size_t i = 0; i < text.size();) {
        char32_t c = Next(text, i);
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width forms
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += static_cast<char>(c);
            continue;
        }
        if (const char base = LatinBase(c)) {
            out += base;
            continue;
        }
        if (Dropped(c)) continue;
        if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) c += 0x20;  // Greek capitals
        if (c == 0x3C2) c = 0x3C3;                              // final sigma
        if (c >= 0x3400) c = table.Map(c);
        Put(out, c);
    }
}

std::string Fold(std::string_view text, const FoldTable& table) {
    std::string out;
    out.reserve(text.size());
    AppendFolded(out, text, table);
    return out;
}

// ---- haystack ----

void Haystack::Clear() {
    text_.clear();
    starts_.clear();
    lengths_.clear();
    payloads_.clear();
    prefixOnly_.clear();
}

void Haystack::Add(std::string_view folded, int payload, bool prefixOnly) {
    if (folded.empty()) return;
    starts_.push_back(static_cast<std::uint32_t>(text_.size()));
    lengths_.push_back(static_cast<std::uint32_t>(folded.size()));
    payloads_.push_back(payload);
    prefixOnly_.push_back(prefixOnly);
    text_.append(folded);
    text_ += '\n';
}

// ---- the index ----

NameIndex& NameIndex::Shared() {
    static NameIndex index = [] {
        NameIndex n;
        std::string names, fold;
        const bool haveNames = Resources::ReadText("Search/names.tsv", names);
        const bool haveFold = Resources::ReadText("Search/fold.tsv", fold);
        if (!haveNames || !haveFold)
            CustomDebug::LogWarning("search: the name index (Search/names.tsv, Search/fold.tsv) is missing; "
                                    "only the catalogue's own names are searched");
        n.Parse(names, fold);
        return n;
    }();
    return index;
}

size_t NameIndex::Parse(std::string_view names, std::string_view fold) {
    fold_.Parse(fold);
    size_t n = 0;
    std::string folded, key;
    for (size_t at = 0; at < names.size();) {
        size_t end = names.find('\n', at);
        if (end == std::string_view::npos) end = names.size();
        std::string_view line = names.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        std::string_view field[5];
        size_t count = 0;
        for (size_t s = 0; count < 5;) {
            const size_t tab = line.find('\t', s);
            field[count++] = line.substr(s, tab == std::string_view::npos ? std::string_view::npos : tab - s);
            if (tab == std::string_view::npos) break;
            s = tab + 1;
        }
        if (count < 3 || field[0].size() != 1 || std::string_view("SNPC").find(field[0][0]) == std::string_view::npos ||
            field[1].empty() || field[2].empty())
            continue;
        key.assign(1, field[0][0]).append(field[1]);
        const int object = objectOf_.try_emplace(key, static_cast<int>(objects_)).first->second;
        if (static_cast<size_t>(object) == objects_) ++objects_;
        const int alias = static_cast<int>(aliases_.size());
        aliases_.emplace_back(field[2]);
        aliasObject_.push_back(object);
        folded.clear();
        AppendFolded(folded, field[2], fold_);
        hay_.Add(folded, alias, count > 4 && field[4] == "p");
        if (count > 3)
            for (size_t s = 0; s < field[3].size();) {
                size_t e = field[3].find(' ', s);
                if (e == std::string_view::npos) e = field[3].size();
                std::string_view form = field[3].substr(s, e - s);
                s = e + 1;
                const bool prefixOnly = !form.empty() && form[0] == '^';
                if (prefixOnly) form.remove_prefix(1);
                hay_.Add(form, alias, prefixOnly);
            }
        ++n;
    }
    return n;
}

int NameIndex::Find(Kind kind, std::string_view key) const {
    static constexpr char letters[] = {'S', 'N', 'P', 'C'};
    std::string k(1, letters[static_cast<int>(kind)]);
    k.append(key);
    auto it = objectOf_.find(k);
    return it == objectOf_.end() ? -1 : it->second;
}

void NameIndex::Match(std::string_view folded, std::vector<Best>& best) const {
    best.assign(objects_, Best{});
    hay_.Scan(folded, [&](int alias, Rank rank) {
        Best& b = best[static_cast<size_t>(aliasObject_[static_cast<size_t>(alias)])];
        if (rank < b.rank) b = {rank, alias};
    });
}

}  // namespace skymap::search
