#include "astro/SkyTime.h"

#include <algorithm>

#include "platform/core/clock.h"

namespace skymap {

int SkyTime::AddListener(Listener listener) {
    int id = nextId_++;
    listeners_.push_back({id, std::move(listener)});
    return id;
}

void SkyTime::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

void SkyTime::Invoke(const DateTime& moment) {
    // Index loop: a listener may add another while the event runs.
    for (size_t i = 0; i < listeners_.size(); ++i) {
        // Calls a copy, because a listener that adds another may reallocate the vector and move
        // the running function.
        Listener fn = listeners_[i].fn;
        fn(moment);
    }
}

DateTime SkyTime::ToUtc(const DateTime& local) { return Clock::Current().ToUtc(local); }
DateTime SkyTime::ToLocal(const DateTime& utc) { return Clock::Current().ToLocal(utc); }

DateTime SkyTime::MomentUtc() {
    // curTime is local, hence the conversion.
    return curTimeIsPanelTime ? ToUtc(curTime) : Clock::Current().UtcNow();
}

void SkyTime::ResetForTests() {
    listeners_.clear();
    nextId_ = 1;
    curTime = DateTime();
    curTimeIsPanelTime = false;
    tickRequested_ = false;
}

}  // namespace skymap
