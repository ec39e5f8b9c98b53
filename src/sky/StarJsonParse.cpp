#include "sky/StarJsonParse.h"

#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

#include "core/AppEntry.h"
#include "core/Global.h"
#include "core/Slots.h"
#include "platform/core/log.h"
#include "platform/services/kvstore.h"
#include "platform/services/settings.h"
#include "platform/services/web.h"
#include "sky/StarManager.h"

namespace skymap {

SKYMAP_SLOT(TextSlot::SendUid, [](const std::string& uid) { StarJsonParse::singleton().GetJson(uid); });

namespace {

using nlohmann::json;

bool FiniteNumber(const json& item, const char* key, float& out) {
    auto it = item.find(key);
    if (it == item.end() || !it->is_number()) return false;
    const double v = it->get<double>();
    // Checked twice because a finite double may not fit a float: 1e39 passes here but is refused
    // after the narrowing.
    if (!std::isfinite(v)) return false;
    out = float(v);
    return std::isfinite(out);
}

std::string TextField(const json& item, const char* key) {
    auto it = item.find(key);
    // A missing or non-text field gives an empty string, so a star without a name or description
    // is still placed.
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Brighter than the Sun or fainter than any telescope shows: no star of a user, and past this the
// size rules give absurd sizes.
constexpr float kMagnitudeLimit = 30;

// Places the items of one list; those without a finite ra, dec and magnitude (within ±30) are skipped.
int PlaceList(const json& data, const char* list, bool mine, const char* logPrefix) {
    auto it = data.find(list);
    if (it == data.end() || !it->is_array()) return 0;
    int placed = 0;
    for (const json& item : *it) {
        float ra, dec, mag;
        if (!item.is_object() || !FiniteNumber(item, "ra", ra) || !FiniteNumber(item, "dec", dec) ||
            !FiniteNumber(item, "mag", mag) || std::fabs(mag) > kMagnitudeLimit) {
            CustomDebug::LogWarning(std::string("user star skipped: ra, dec or mag missing, not finite or out of range in ") +
                                    list);
            continue;
        }
        const std::string name = TextField(item, "starName");
        if (StarManager::Exists()) {
            StarManager::singleton().InstantiateStarAdd(ra, dec, name, TextField(item, "starDesc"), mag, mine);
        }
        CustomDebug::Log(logPrefix + name);
        ++placed;
    }
    return placed;
}

}  // namespace

// ---- the stored copy ----

bool StarJsonParse::IsObsolete(std::string_view lastTimeText, DateTime nowLocal) {
    // Nothing saved yet counts as obsolete, which leads to a fetch.
    if (lastTimeText.empty()) return true;
    std::optional<DateTime> last = DateTime::ParseIso8601(lastTimeText);
    // A moment that cannot be read, or lies ahead (the clock was set back), proves nothing.
    if (!last || last->Kind() != DateTimeKind::Unspecified || *last > nowLocal) return true;
    // Exactly seven days is already obsolete; six days and 23 hours is not.
    return nowLocal - *last >= TimeSpan::FromDays(7);
}

// An empty result means the text may be stored; otherwise it is the reason for the log. Checking
// before any write keeps a bad reply from replacing a usable stored copy.
std::string StarJsonParse::WhyNotStorable(const std::string& text) {
    if (text.size() > MaxDocumentBytes) return "the reply is too large";
    // With exceptions switched off, malformed text comes back as a discarded value, which has to
    // be tested before any lookup.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return "the reply is not a JSON document";
    auto code = doc.find("code");
    if (code == doc.end() || !code->is_number_integer()) return "the reply has no code";
    if (code->get<long long>() != 0) return "the reply's code is " + std::to_string(code->get<long long>());
    auto data = doc.find("data");
    if (data == doc.end() || !data->is_object()) return "the reply has no data";
    for (const char* list : {"userStar", "allStar"}) {
        auto it = data->find(list);
        // An absent list is acceptable, but one of another type refuses the whole reply.
        if (it != data->end() && !it->is_array()) return std::string("the reply's ") + list + " is not a list";
    }
    return {};
}

// ---- fetch ----

void StarJsonParse::GetJson(const std::string& uid) {
    // Raised before either path is chosen, so requests still waiting become outdated whichever way
    // this one goes.
    const std::uint64_t request = ++latest_;
    // The default "null" keeps a missing owner distinct from an empty uid.
    const std::string preUid = PlayerPrefs::GetString(KeyPreUid, "null");
    const int hasUserStar = PlayerPrefs::GetInt(KeyHasUserStar, 0);
    const bool obsolete = IsObsolete(PlayerPrefs::GetString(KeyLastTime), Global::GetNow());
    // The stored copy serves only the same uid within seven days. A non-empty uid whose last
    // document held no own stars is fetched again each time; an empty uid is content without them.
    if (obsolete || preUid != uid || (hasUserStar != 1 && !preUid.empty())) {
        Fetch(uid, request).Forget();
        return;
    }
    ApplyStoredWhenReady(request).Forget();
}

namespace {
// An identity may arrive before the star field has started: the stars wait for it.
bool StarFieldReady() { return StarManager::Exists() && StarManager::singleton().started; }
}  // namespace

Task StarJsonParse::ApplyStoredWhenReady(std::uint64_t request) {
    if (!StarFieldReady()) co_await WaitUntil(StarFieldReady);
    // If request 1 is still waiting when request 2 arrives, latest_ is 2 and request 1 ends here
    // without touching the stars.
    if (request != latest_) co_return;  // a newer sendUid has taken over
    ParseData(PlayerPrefs::GetString(KeyAllStar));
    AppEntry::OnUserStarFetchEnded(true);
}

// Takes uid by value because the coroutine outlives the call that started it, and a reference
// could dangle after the first suspension.
Task StarJsonParse::Fetch(std::string uid, std::uint64_t request) {
    const std::string base = Settings::Get().ServerUrl();
    WebResult reply;
    if (base.empty()) {
        reply.error = "no server address (SKYMAP_SERVER_URL)";
    } else {
        // Escaping keeps characters such as "&" in the uid from being read as further query
        // parameters.
        reply = co_await WebRequest::Get(base + "/star/getStar?uid=" + WebRequest::EscapeURL(uid), FetchTimeoutSeconds);
    }
    // The wait comes before the request check, since a newer request may also arrive while waiting
    // here.
    if (!StarFieldReady()) co_await WaitUntil(StarFieldReady);
    // A newer sendUid has taken over (and owns the search wait): this reply is for nobody.
    if (request != latest_) {
        CustomDebug::Log("user stars: a reply for an earlier request was dropped");
        co_return;
    }
    bool ok = false;
    try {
        std::string why = reply.ok ? WhyNotStorable(reply.text) : (reply.error.empty() ? "no reply" : reply.error);
        if (!why.empty()) {
            ApplyStored(uid, why);
        } else {
            // The owner goes first and comes back last: a process killed between these writes
            // leaves no owner, and the next start fetches again, rather than showing one user's
            // stored document as another's.
            PlayerPrefs::DeleteKey(KeyPreUid);
            PlayerPrefs::SetString(KeyAllStar, reply.text);
            PlayerPrefs::SetString(KeyLastTime, Global::GetNow().ToString(TimeFormat));
            // Has to run before the flag is written, because its result says whether the document
            // held at least one placeable own star.
            const bool mine = ParseData(reply.text);
            PlayerPrefs::SetInt(KeyHasUserStar, mine ? 1 : 0);
            PlayerPrefs::SetString(KeyPreUid, uid);
            ok = true;
        }
    } catch (const std::exception& e) {
        Log::Error(std::string("user stars: ") + e.what());
    }
    // Also after a failure: a waiting search is carried out rather than held for ever.
    AppEntry::OnUserStarFetchEnded(ok);
}

void StarJsonParse::ApplyStored(const std::string& uid, std::string_view why) {
    // The copy counts only if this uid owns it and a document is present. Its age is not checked,
    // so after a failed fetch a copy older than seven days is still shown.
    const bool same = PlayerPrefs::GetString(KeyPreUid, "null") == uid && PlayerPrefs::HasKey(KeyAllStar);
    Log::Warning("user stars: the server's reply was not used (" + std::string(why) + "); " +
                 (same ? "the stored copy is shown" : "no stored copy for this user"));
    if (same) {
        ParseData(PlayerPrefs::GetString(KeyAllStar));
    } else if (StarManager::Exists()) {
        // Stars of the previous identity must not remain when this one has no copy.
        StarManager::singleton().RemoveAddStars();
    }
}

// ---- parse ----

bool StarJsonParse::ParseData(const std::string& text) {
    // The old stars go first, so a document refused below leaves none of them, and repeated calls
    // do not pile up duplicates.
    if (StarManager::Exists()) StarManager::singleton().RemoveAddStars();
    CustomDebug::Log(text);
    if (text.size() > MaxDocumentBytes) return false;
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    auto code = doc.find("code");
    if (code == doc.end() || !code->is_number() || code->get<double>() != 0) return false;
    auto data = doc.find("data");
    if (data == doc.end() || !data->is_object()) return false;
    const int mine = PlaceList(*data, "userStar", true, "添加星星——User：");
    PlaceList(*data, "allStar", false, "添加星星——AllStar：");
    // Only placed items of "userStar" count; a document with entries in "allStar" alone returns
    // false, which later makes GetJson fetch again for a non-empty uid.
    return mine > 0;
}

}  // namespace skymap
