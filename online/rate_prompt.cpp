/*
 * Acts as the review service with a node that LaunchReviewFlow shows and Rate or Later hides; the
 * launch's completion waits in `pending` until Close or a newer launch runs it.
 */
#include "online/rate_prompt.h"

#include <utility>

#include "platform/device.h"
#include "platform/operations.h"
#include "platform/ui.h"

namespace sky {

RatePrompt* RatePrompt::init = nullptr;

void RatePrompt::Awake() {
    init = this;
    if (!InAppReview::Instance()) InAppReview::SetInstance(this);
    SKY_EXPOSE(RatePrompt, Rate);
    SKY_EXPOSE(RatePrompt, Later);
    SKY_EXPOSE(RatePrompt, Showing);
}

void RatePrompt::Start() {
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    // A launch may come before Start; its prompt must then stay visible.
    if (!pending) node().SetActive(false);
}

void RatePrompt::OnDestroy() {
    if (init == this) init = nullptr;
    if (InAppReview::Instance() == this) InAppReview::SetInstance(nullptr);
}

void RatePrompt::RequestReviewFlow(RequestDone done) {
    if (done) done(true, ReviewInfo{nextId++}, "");
}

void RatePrompt::LaunchReviewFlow(const ReviewInfo& /*info*/, LaunchDone done) {
    // A second launch while one shows completes the first: one prompt at a time.
    if (pending) std::exchange(pending, nullptr)();
    pending = std::move(done);
    node().SetActive(true);
}

bool RatePrompt::Showing() const { return node().activeSelf(); }

void RatePrompt::Rate() {
    if (!Showing()) return;
    Device::OpenUrl(storePageUrl);
    Close();
}

void RatePrompt::Later() {
    if (!Showing()) return;
    Close();
}

void RatePrompt::Close() {
    node().SetActive(false);
    // The slot is emptied before the call, so a completion that launches again keeps its new
    // completion and its visible prompt.
    if (pending) std::exchange(pending, nullptr)();
}

}  // namespace sky
