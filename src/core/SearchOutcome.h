// The answer to the latest name search (the host's serchByName), kept for the tools that drive
// the module and must tell their user whether the name was found (`skymap render --search`).
// The search records its answer here; nothing in the module reads it.
#pragma once

#include <optional>
#include <string>

namespace skymap {

struct SearchOutcome {
    static void Record(const std::string& name, bool found) {
        last() = Answer{name, found};
    }
    static void Reset() { last().reset(); }
    struct Answer {
        std::string name;
        bool found = false;
    };
    // Empty until a search has answered since the last Reset.
    static std::optional<Answer>& last() {
        static std::optional<Answer> a;
        return a;
    }
};

}  // namespace skymap
