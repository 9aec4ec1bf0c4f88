// RatePrompt: the desktop's in-app review service, an in-game prompt that
// asks for a rating with two controls: "rate" opens the game's page in the
// store (the browser, through Device::OpenUrl) and "later" closes it. Either
// completes the launched flow.
//
// It serves as the review service while no other is installed: it installs
// itself when it wakes unless one is there already (a test's double), and
// goes when it is destroyed. A request is always granted; the prompt is
// what a player may dismiss.
#pragma once

#include <string>

#include "platform/in_app_review.h"
#include "platform/scene.h"

namespace sky {

class RatePrompt : public Component, public InAppReview {
public:
    static RatePrompt* init;

    std::string storePageUrl;  // https

    void RequestReviewFlow(RequestDone done) override;
    void LaunchReviewFlow(const ReviewInfo& info, LaunchDone done) override;
    void Rate();
    void Later();
    bool Showing() const;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void Close();
    LaunchDone pending;
    std::uint64_t nextId = 1;
};

}  // namespace sky
