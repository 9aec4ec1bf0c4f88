// The ad unit operation: one house ad, no fill, or a scripted failure
// (server/house_ads.h says how each is decided).
#include "server/backend_api.h"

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

    const AdAnswer answer = shared->ads->Request(unitId, *kind);
    ApiResult result;
    switch (answer.outcome) {
        case AdAnswer::Outcome::Failed:
            // What a network answers when it cannot load an ad now; the game
            // takes any status but 200 as a failed load and retries later.
            return AdError(503, "Ad load failed");
        case AdAnswer::Outcome::NoFill: result.body = Json{{"fill", false}}; return result;
        case AdAnswer::Outcome::Fill: break;
    }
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

}  // namespace sky::server
