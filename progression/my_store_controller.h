// MyStore_Controller: the box store. It lists the player's reward boxes of
// three kinds (0 small, 1 medium, 2 big), opens them into gifts drawn from
// the gift table with a staged reveal, and sells a box of a kind the player
// has none of: the small one for a rewarded video, the medium one for 5 gold,
// the big one for 20.
//
// An opening is decided whole when the box is opened: the gifts are drawn,
// the box is taken, every gift is credited (items, a duplicate's pay,
// currencies, experience with its level-ups, skill points) and the game
// record and the pilot record are committed together in one write of the
// store. The reveal then only shows what was credited, so a game that ends at
// any moment of it keeps exactly that result, and a box can never pay twice or
// be lost half paid. A second OpenBox while a reveal runs ends that reveal
// where it stands (its box is already paid and saved) and opens the next box.
//
// States:
//
//   | State     | Shown                                  | Entered by                  | Left by            |
//   |-----------|----------------------------------------|-----------------------------|--------------------|
//   | hidden    | nothing                                | first frame; Activate(false)| Activate(true)     |
//   | cards     | boxesPanel                             | the card sequence; GetGifts | OpenBox            |
//   | revealing | giftsPanel, giftPanelBtn not clickable | OpenBox                     | the reveal's end   |
//   | revealed  | giftsPanel with tapToHide              | the reveal's end            | GetGifts; OpenBox  |
//
// Only one timed sequence of the store runs at a time: starting the card
// sequence or a reveal stops the one running, and hiding the store stops it
// where it stands.
#pragma once

#include <string>
#include <vector>

#include "meta/localization_labels.h"
#include "platform/scene.h"
#include "progression/gift.h"

namespace sky {

class Animation;
class Button;
class Image;
class Label;
struct Picture;

// A box card of the store.
class GUIItem : public Component {
public:
    Label* boxTxt = nullptr;    // on its button: "open", "buyBox" with the price, or "watchADS"
    Label* boxCount = nullptr;  // the boxes of this kind
    Node* boxBtn = nullptr;     // carries the card's button
    Animation* anim = nullptr;  // "GUI_Item_SuccesfulBuy"
    int shownCount = -1;        // the box count boxTxt was written for; -1 before the first
};

// A gift card of the reveal.
class GiftGUI : public Component {
public:
    Image* img = nullptr;
    Label* count = nullptr;
    Animation* anim = nullptr;  // "Show", "Hide", "GUI_Item_SuccesfulBuy"
};

class MyStore_Controller : public Component, public LocalizedTexts {
public:
    static MyStore_Controller* inst;

    static constexpr int kMediumBoxPriceGold = 5;
    static constexpr int kBigBoxPriceGold = 20;
    static constexpr int kRewardedBoxVideoId = 10;
    static constexpr float kCardStepSec = 0.55f;
    static constexpr float kGiftStepSec = 0.55f;
    static constexpr float kDuplicateWaitSec = 1.0f;

    Node* boxesPanel = nullptr;
    Node* giftsPanel = nullptr;
    Node* tapToHide = nullptr;           // the collect control, shown when every gift is revealed
    Button* giftPanelBtn = nullptr;      // not clickable while gifts are being revealed
    const Picture* moneyIcon = nullptr;  // a duplicate paid in money
    const Picture* goldIcon = nullptr;   // a duplicate paid in gold
    std::vector<GUIItem*> Items;         // the three box cards, by box kind
    std::vector<GiftGUI*> Gifts;         // the gift cards, at least as many as a big box holds
    std::vector<Gift> giftsBase;         // the gift table, from common to rare

    // The odds panel: the chance of each gift in one box of a kind.
    Node* oddsPanel = nullptr;
    Label* oddsTitle = nullptr;
    Label* oddsTxt = nullptr;

    // What one gift of an opening paid, decided when the box was opened.
    struct Credited {
        enum class Kind { Currency, NewItem, Duplicate };
        int entry = 0;  // index in giftsBase
        Kind kind = Kind::Currency;
        const Picture* icon = nullptr;
        int amount = 0;            // credited: a currency gift truncated, a duplicate's pay
        double shownAmount = 0.0;  // a currency gift's amount before truncation, shown rounded
        bool paidInGold = false;   // a duplicate's pay
    };

    static int GiftsInBox(int kind);  // 2, 3, 5; 0 for no kind
    static int BoxPrice(int kind);    // in gold; 0 for the small box, which is not sold

    void Activate(bool value);
    void OpenBox(int _n);
    void BuyBox(int _n);
    void UpdateBox(int id);
    void GetGifts();
    const Gift& GenerateGift(int rare);
    int GenerateGiftIndex(int rare);  // the entry GenerateGift returns
    void ShowOdds(int _n);
    void HideOdds();
    // The box buttons, the duplicates of the last opening and the odds, as
    // last written, in the current language.
    void RefreshTexts() override;
    // The text of the odds panel for box kind `_n`: one line per gift a box
    // of that kind can hold, "<name>: <percent, one decimal>%".
    std::string OddsText(int _n) const;

    // Adds experience to the pilot and levels it up (a currency gift of
    // experience); the caller saves the pilot.
    void CreditExperience(int amount);

    // The last opening, as it was credited and saved.
    const std::vector<Credited>& LastOpening() const { return opening; }
    // The last opening as JSON text, one object a gift in draw order:
    // {"entry", "gift": "MONEY" | "GOLD" | "EXP" | "SKILLPOINT" | "item",
    // "id" (items), "duplicate", "amount", "inGold"}: what a script or a log
    // reads to tell what a box paid.
    std::string OpeningLog() const;
    bool Revealing() const { return revealing; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    // Draws the gifts of box `_n`, takes the box, credits them and commits
    // the game record and the pilot record in one write; fills `opening`.
    void CreditOpening(int _n);
    Sequence CardSequence();
    Sequence OpenAnimation(int _n);
    void SetButton(GUIItem& card, int id);

    std::vector<Credited> opening;
    bool revealing = false;
    int shownOdds = -1;  // the box kind the odds panel was last written for
    void WriteBoxText(GUIItem& card, int id, int count);
    void WriteOddsTexts();
};

}  // namespace sky
