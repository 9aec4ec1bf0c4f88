// AdCard: the full-screen card of an ad that the ad network shows through
// the game (AdNetwork::OnScreen; the desktop's house ads). Each frame it
// follows the network: the card shows while an ad is on screen, with the
// creative's picture and localized title, a countdown ("ad_reward_in" for a
// video until its reward, "ad_close_in" for an interstitial until it can be
// closed, "ad_reward_done" once a video's reward is in) and the close control
// whenever the network takes a close. Close and Click pass the player's
// controls on to the network; the card decides nothing itself.
//
// A countdown text holds "#" where the whole seconds left go. The card's
// node stays active so that it keeps following the network; only `window`
// shows and hides.
#pragma once

#include <string>

#include "meta/localization_labels.h"
#include "platform/scene.h"

namespace sky {

class Image;
class Label;
class PictureLibrary;

class AdCard : public Component, public LocalizedTexts {
public:
    Node* window = nullptr;
    Image* adPicture = nullptr;
    Label* adTitle = nullptr;
    Label* adCountdown = nullptr;
    Node* closeBtn = nullptr;
    const PictureLibrary* pictures = nullptr;  // the content's: a creative shows only a picture it knows

    void Close();
    void Click();
    bool Showing() const;
    void RefreshTexts() override;

protected:
    void Awake() override;
    void Update() override;

private:
    void WriteTexts();

    std::string shownCreative;  // "" while no ad is on screen
    int shownSeconds = -1;
    int shownPhase = -1;  // which countdown text is written
};

}  // namespace sky
