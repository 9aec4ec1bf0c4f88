/*
 * Holds the pointer to the installed client and the default answers of the optional operations.
 * Defaults that take a callback run it before returning, so callers must be ready for that; an
 * empty callback is skipped. Ad impressions are dropped silently.
 */
#include "platform/backend_client.h"

namespace sky {

namespace {
// The running game's client; not owned (the program, or a test, owns it).
BackendClient* installedClient = nullptr;
}  // namespace

BackendClient* BackendClient::Instance() { return installedClient; }

void BackendClient::SetInstance(BackendClient* client) { installedClient = client; }

void BackendClient::purchaseProduct(const std::string&, PurchaseCallback done) {
    if (!done) return;
    PurchaseResult result;
    result.message = "this backend has no store";
    done(result);
}

void BackendClient::fetchAd(const std::string&, bool, AdCallback done) {
    if (!done) return;
    // The outcome keeps its default, Failed, so only the error needs filling in.
    AdAnswer answer;
    answer.error = "this backend has no ad service";
    done(answer);
}

void BackendClient::reportAdImpression(const std::string&, const std::string&, bool) {}

void BackendClient::fetchStoreProducts(ProductsCallback done) {
    if (done) done({}, "this backend has no store");
}

void BackendClient::recordStart(const AnalyticsStart&, ResultCallback done) {
    if (done) done(false, "this backend has no analytics intake");
}

}  // namespace sky
