#include "online/rate_app.h"

#include <memory>

#include "platform/in_app_review.h"
#include "platform/prefs.h"

namespace sky {
namespace {

// Shared with the service's completions, which may outlive the sequence.
struct ReviewRequest {
    bool done = false;
    bool ok = false;
    InAppReview::ReviewInfo info;
    bool launched = false;
};

}  // namespace

void RateApp::RateInPlayMarket() {
    ++requests;
    StartSequence(RequireRate());
    PlayerPrefs::SetInt("RateUs", 2);
}

Sequence RateApp::RequireRate() {
    auto request = std::make_shared<ReviewRequest>();
    InAppReview::Request([request](bool ok, const InAppReview::ReviewInfo& info, const std::string&) {
        request->done = true;
        request->ok = ok;
        request->info = info;
    });
    // The wait's condition holds a plain pointer: the frame keeps `request`
    // alive, and a capture that owns in a co_await operand is not destroyed
    // reliably by every compiler we build with.
    const ReviewRequest* state = request.get();
    co_await WaitUntil([state] { return state->done; });
    InAppReview* review = InAppReview::Instance();
    if (!request->ok || !review) co_return;
    review->LaunchReviewFlow(request->info, [request] { request->launched = true; });
    co_await WaitUntil([state] { return state->launched; });
}

}  // namespace sky
