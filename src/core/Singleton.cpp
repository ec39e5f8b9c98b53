/*
 * Collects reset functions under a lock, then takes the whole list in one swap and calls them from
 * last to first.
 */
#include "core/Singleton.h"

#include <vector>

namespace skymap {
namespace {
std::vector<void (*)()>& Resets() {
    static std::vector<void (*)()> r;
    return r;
}
std::mutex& ResetLock() {
    static std::mutex m;
    return m;
}
}  // namespace

void RegisterSingletonReset(void (*reset)()) {
    std::lock_guard<std::mutex> lock(ResetLock());
    Resets().push_back(reset);
}

void ResetAllSingletons() {
    std::vector<void (*)()> resets;
    {
        std::lock_guard<std::mutex> lock(ResetLock());
        // The lock is released before the resets run, so one that registers again cannot deadlock.
        resets.swap(Resets());
    }
    for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
}

}  // namespace skymap
