// The one rating request of an installation: the desktop's prompt with its
// "rate" and "later" controls, requested once at least five games are
// counted, and never again, whatever became of the review.
#include <gtest/gtest.h>

#include <string>

#include "online/online_settings.h"
#include "online/rate_app.h"
#include "platform/device.h"
#include "platform/in_app_review.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

constexpr const char* kPrompt = "Canvas/ratePrompt";

// A review service whose every request fails, as a platform without a store
// answers.
class RefusingReview : public InAppReview {
public:
    RefusingReview() { InAppReview::SetInstance(this); }
    ~RefusingReview() override {
        if (InAppReview::Instance() == this) InAppReview::SetInstance(nullptr);
    }
    void RequestReviewFlow(RequestDone done) override {
        ++requests;
        done(false, ReviewInfo{}, "no store");
    }
    void LaunchReviewFlow(const ReviewInfo&, LaunchDone done) override {
        ++launches;
        done();
    }
    int requests = 0;
    int launches = 0;
};

class RatingTest : public GameFixture {
protected:
    // Returns to the menu after `games` more counted games.
    void PlayAndReturn(int games) {
        for (int i = 0; i < games; ++i) gui().SwitchToGame(i % 2 == 0);
        gui().MainMenuActivate();
        Advance(0.1);
    }
    bool Rated() { return Json::parse(Committed("settings"))["rated"].get<bool>(); }
};

TEST_F(RatingTest, ThePromptShowsOnceAfterTheFifthGameAndRateOpensTheStorePage) {
    Boot();
    EXPECT_FALSE(Visible(kPrompt)) << "hidden on its first frame";
    PlayAndReturn(4);
    EXPECT_FALSE(Visible(kPrompt)) << "four games are not enough";
    EXPECT_FALSE(Rated());
    PlayAndReturn(1);
    EXPECT_TRUE(Visible(kPrompt));
    EXPECT_TRUE(Rated());
    TapAt(std::string(kPrompt) + "/window/rateBtn");
    EXPECT_FALSE(Visible(kPrompt));
    EXPECT_EQ(Device::LastOpenedUrl(), OnlineSettings{}.storePageUrl);
    for (int i = 0; i < 3; ++i) {
        PlayAndReturn(1);
        EXPECT_FALSE(Visible(kPrompt)) << "never again";
    }
}

TEST_F(RatingTest, LaterClosesThePromptWithoutOpeningAnythingAndItNeverComesBack) {
    Boot();
    PlayAndReturn(5);
    ASSERT_TRUE(Visible(kPrompt));
    TapAt(std::string(kPrompt) + "/window/laterBtn");
    EXPECT_FALSE(Visible(kPrompt));
    EXPECT_EQ(Device::LastOpenedUrl(), "");
    Launch();
    ASSERT_TRUE(game().RunUntilMenu());
    PlayAndReturn(5);
    EXPECT_FALSE(Visible(kPrompt)) << "not in a later run either";
    EXPECT_EQ(gui().rateApp->RequestCount(), 0);
}

TEST_F(RatingTest, AFailedReviewRequestShowsNothingAndTheRequestIsNeverMadeAgain) {
    RefusingReview review;
    Boot();
    PlayAndReturn(5);
    EXPECT_EQ(review.requests, 1);
    EXPECT_EQ(review.launches, 0);
    EXPECT_FALSE(Visible(kPrompt));
    EXPECT_TRUE(Rated());
    PlayAndReturn(5);
    EXPECT_EQ(review.requests, 1);
}

}  // namespace
}  // namespace sky::test
