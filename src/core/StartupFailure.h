// What the user sees when the module cannot start: a plain message on the canvas instead of a
// sky that never appears. Always logged, whatever the log switch says.
#pragma once

#include <string>

namespace skymap {

class StartupFailure {
public:
    // what: the piece that failed ("catalogue").
    static void Show(const std::string& what);
    static bool Shown() { return s_shown; }
    static void ResetForTests() { s_shown = false; }

private:
    static inline bool s_shown = false;
};

}  // namespace skymap
