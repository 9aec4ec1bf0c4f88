// The in-app review service: the platform's own prompt that asks the player
// for a store rating.
//
// Provides: a two-step flow as the phone platforms have it. RequestReviewFlow
// asks whether a review may be shown now; it completes with the review's
// information or with an error (no store, a quota reached). LaunchReviewFlow
// shows the prompt with that information and completes once the player is
// done with it; the caller never learns whether the player rated. Either may
// complete inside the call or in a later frame.
//
// One service serves the running game (SetInstance); without one there is
// no review (a request completes with an error). The desktop's form is an
// in-game prompt window of the game; tests install doubles.
//
// Threading: main loop only; completions run on the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sky {

class InAppReview {
public:
    // What a granted request hands to the launch.
    struct ReviewInfo {
        std::uint64_t id = 0;
    };
    using RequestDone = std::function<void(bool ok, const ReviewInfo& info, const std::string& error)>;
    using LaunchDone = std::function<void()>;

    virtual ~InAppReview() = default;
    virtual void RequestReviewFlow(RequestDone done) = 0;
    virtual void LaunchReviewFlow(const ReviewInfo& info, LaunchDone done) = 0;

    // The installed service, or null.
    static InAppReview* Instance();
    static void SetInstance(InAppReview* service);
    // Requests on the installed service, or an error when there is none.
    static void Request(RequestDone done);
};

}  // namespace sky
