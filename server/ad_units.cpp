// The ad unit operations: one house ad, no fill, or a scripted failure
// (server/house_ads.h says how each is decided); and the record of an ad
// shown, so the server can tell which creative was watched to its end.
#include <algorithm>

#include "server/backend_api.h"
#include "server/rate_limiter.h"

namespace sky::server {

namespace {

ApiResult AdError(int status, const std::string& message) {
    ApiResult result;
    result.status = status;
    result.body = Json{{"error", message}};
    return result;
}

}  // namespace

ApiResult BackendApi::AdForUnit(const Caller&, const std::string& unitId, const std::string& kindName) {
    if (!ValidAdUnitId(unitId)) return AdError(400, "unitId: 16 hexadecimal digits");
    const std::optional<AdKind> kind = AdKindNamed(kindName);
    if (!kind) return AdError(400, "kind: \"interstitial\" or \"rewarded\"");

    // Reached only with a well-formed unit id and a known kind, so a malformed request never gets
    // to the ad source.
    const AdAnswer answer = shared->ads->Request(unitId, *kind);
    ApiResult result;
    switch (answer.outcome) {
        case AdAnswer::Outcome::Failed:
            // What a network answers when it cannot load an ad now; the game
            // takes any status but 200 as a failed load and retries later.
            return AdError(503, "Ad load failed");
        // No fill is a normal answer, not an error: the status stays at ApiResult's default and
        // the body has no creative.
        case AdAnswer::Outcome::NoFill: result.body = Json{{"fill", false}}; return result;
        case AdAnswer::Outcome::Fill: break;
    }
    // The other outcomes have returned by now, so `ad` is read only for a fill.
    const HouseAd& ad = *answer.ad;
    result.body = Json{{"fill", true},
                       {"creative",
                        {{"id", ad.id},
                         {"kind", AdKindName(ad.kind)},
                         {"picture", ad.picture},
                         {"titleKey", ad.titleKey},
                         {"durationSec", ad.durationSec}}}};
    return result;
}

// Checks the whole request first, then counts it against the caller's limit, then stores it. A
// malformed report is therefore refused without using up any of the address's allowance.
ApiResult BackendApi::RecordAdImpression(const Caller& caller, const std::string& unitId, const Json& body) {
    if (!ValidAdUnitId(unitId)) return AdError(400, "unitId: 16 hexadecimal digits");
    if (!body.is_object()) return AdError(400, "body: expected a JSON object");
    // Unknown keys are refused, not ignored. The object check above must come first, since only an
    // object's entries have keys.
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.key() != "creativeId" && it.key() != "completed")
            return AdError(400, "body: only creativeId and completed");
    }
    const auto creative = body.find("creativeId");
    if (creative == body.end()) return AdError(400, "creativeId: missing");
    const auto ads = HouseAds();
    // A creativeId that is not a string becomes `end` here and gets the same answer as an unknown
    // id; get<std::string> would throw on it.
    const auto ad = creative->is_string()
                        ? std::find_if(ads.begin(), ads.end(),
                                       [&](const HouseAd& one) { return one.id == creative->get<std::string>(); })
                        : ads.end();
    if (ad == ads.end()) return AdError(400, "creativeId: the id of a creative this server serves");
    const auto completed = body.find("completed");
    if (completed == body.end()) return AdError(400, "completed: missing");
    if (!completed->is_boolean()) return AdError(400, "completed: expected true or false");

    // One clock reading serves both the limit and the stored row.
    const std::int64_t now = shared->nowSec();
    // Hit gives a value only when the limit is exceeded, and that value is passed on as the
    // seconds to wait. The prefix keeps this count apart from others kept for the same address.
    if (auto retry = shared->limits->Hit("impressions:" + caller.address,
                                         shared->settings.impressionsPerMinutePerAddress, now)) {
        ApiResult limited = AdError(429, "Too many requests; try again later");
        limited.retryAfterSec = *retry;
        return limited;
    }
    AdImpressionRow row;
    row.unitId = unitId;
    // Lowers the hexadecimal letters, so one unit reported in either case is stored under one id.
    // For 'C', 67 - 65 + 97 gives 99, which is 'c'; digits and lower-case letters pass unchanged.
    std::transform(row.unitId.begin(), row.unitId.end(), row.unitId.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c); });
    // Takes the id from the matched creative rather than from the body.
    row.creativeId = std::string(ad->id);
    row.completed = completed->get<bool>();
    row.receivedAtSec = now;
    storage->SaveAdImpression(row);
    ApiResult result;
    result.status = 201;
    result.body = Json{{"stored", true}};
    return result;
}

}  // namespace sky::server
