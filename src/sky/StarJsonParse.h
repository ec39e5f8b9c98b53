// The user star overlay: fetches the star list for the user identity the host sends (or reuses
// the copy stored on the device while it is recent and for the same user) and has StarManager
// place it. Only the newest request counts; a bad reply is never stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Singleton.h"
#include "platform/core/datetime.h"
#include "platform/core/task.h"

namespace skymap {

class StarJsonParse : public Singleton<StarJsonParse> {
public:
    static constexpr const char* KeyPreUid = "preUid";
    static constexpr const char* KeyAllStar = "allStar";
    static constexpr const char* KeyLastTime = "lastTimeGetStar";
    static constexpr const char* KeyHasUserStar = "hasUserStar";
    static constexpr const char* TimeFormat = "yyyy-MM-dd HH:mm:ss";  // local time
    static constexpr size_t MaxDocumentBytes = 4u << 20;
    static constexpr double FetchTimeoutSeconds = 15;

    // Entry from the host's sendUid (which has raised AppEntry::needWaitAddStar).
    void GetJson(const std::string& uid);
    // Replaces the user stars with the document's; true when it held stars of the user.
    bool ParseData(const std::string& json);

    // A stored fetch moment that is empty, unreadable, in the future or 7 days old or more.
    static bool IsObsolete(std::string_view lastTimeText, DateTime nowLocal);
    // A reply worth storing: a readable document with code 0 and star lists; else why not.
    static std::string WhyNotStorable(const std::string& text);

    // Requests made so far (GetJson calls); a reply of an older one is dropped.
    std::uint64_t requestCount() const { return latest_; }

private:
    Task Fetch(std::string uid, std::uint64_t request);
    Task ApplyStoredWhenReady(std::uint64_t request);
    void ApplyStored(const std::string& uid, std::string_view why);
    std::uint64_t latest_ = 0;
};

}  // namespace skymap
