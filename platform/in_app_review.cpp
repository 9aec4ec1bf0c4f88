/*
 * Holds the one installed review service and forwards requests to it, or completes them with an
 * error inside the call when none is installed.
 */
#include "platform/in_app_review.h"

#include <utility>

namespace sky {
namespace {
InAppReview* installed = nullptr;
}

InAppReview* InAppReview::Instance() { return installed; }
void InAppReview::SetInstance(InAppReview* service) { installed = service; }

void InAppReview::Request(RequestDone done) {
    if (installed) {
        installed->RequestReviewFlow(std::move(done));
        return;
    }
    if (done) done(false, ReviewInfo{}, "no review service");
}

}  // namespace sky
