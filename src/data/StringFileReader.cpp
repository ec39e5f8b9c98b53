/*
 * Loads a key-to-text table and answers lookups from it. A resource read builds the path and goes
 * through the file read, which hands the whole text to the parser. A file that cannot be opened
 * leaves the earlier table in place.
 */
#include "data/StringFileReader.h"

#include "data/DataManager.h"

#include <fstream>
#include <sstream>

namespace skymap::Game {

void StringFileReader::Parse(std::string_view text) {
    m_table.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t blank = line.find(' ');
        // A line without a blank is skipped and a repeated key keeps its last text. "a b c" gives
        // key "a" and text "b c".
        if (blank != std::string_view::npos)
            m_table[std::string(line.substr(0, blank))] = std::string(line.substr(blank + 1));
        start = end + 1;
    }
}

bool StringFileReader::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    Parse(text.str());
    return true;
}

bool StringFileReader::ReadResource(const std::string& path) {
    return ReadFile(DataManager::DataFolder() + "/" + path + ".txt");
}

std::string StringFileReader::GetString(const std::string& key) const {
    auto it = m_table.find(key);
    return it != m_table.end() ? it->second : "null=" + key;
}

}  // namespace skymap::Game
