// A key-to-text table read from lines "key text": the text before the first blank is the key, the
// rest of the line the text. The catalogue tables accept one through CorrectString.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace skymap::Game {

class StringFileReader {
public:
    bool ReadFile(const std::string& path);      // false when the file cannot be read
    bool ReadResource(const std::string& path);  // text resource under the assets folder
    void Parse(std::string_view text);           // replaces the table
    std::string GetString(const std::string& key) const;  // "null=" + key when unknown

private:
    std::unordered_map<std::string, std::string> m_table;
};

}  // namespace skymap::Game
