/*
 * Runs the box store on one rule: pay first, show afterwards. OpenBox checks the request, stops
 * the running sequence, has CreditOpening draw, credit and save everything into `opening`, then
 * starts OpenAnimation, which reads that list and adds nothing to the balances. The box cards
 * follow the saved counts: UpdateBox rewrites a card's number, text and click action together
 * after a purchase or an opening. The odds panel is computed from the same gift table the draws
 * use. RefreshTexts rebuilds the visible texts from remembered values when the language changes.
 */
#include "progression/my_store_controller.h"

#include <algorithm>

#include "ads/yandex_ads.h"
#include "meta/localization.h"
#include "platform/animation.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "platform/operations.h"
#include "platform/random.h"
#include "platform/saturating.h"
#include "platform/ui.h"
#include "progression/gift_odds.h"
#include "shell/fly_gui.h"

namespace sky {

MyStore_Controller* MyStore_Controller::inst = nullptr;

namespace {

using Item = Item_Controller;

// The range of a currency gift's amount before the box's factor, both ends
// included.
void CurrencyRange(Item::BuyCurrency currency, float& low, float& high) {
    switch (currency) {
        case Item::BuyCurrency::MONEY: low = 100.0f, high = 1000.0f; return;
        case Item::BuyCurrency::GOLD: low = 1.0f, high = 3.0f; return;
        case Item::BuyCurrency::EXP: low = 30.0f, high = 120.0f; return;
        case Item::BuyCurrency::SKILLPOINT: low = 1.0f, high = 2.0f; return;
    }
    // A currency value outside the four cases gets an empty range, so such a gift pays 0 instead
    // of reading unset numbers.
    low = high = 0.0f;
}

float ClipLength(const Animation* anim, const char* clip) { return anim ? anim->GetClipLength(clip) : 0.0f; }

void Play(Animation* anim, const char* clip) {
    if (anim) anim->Play(clip);
}

void SetShown(Node* node, bool value) {
    if (node) node->SetActive(value);
}

}  // namespace

// The result has three uses: the number of draws, the highest rarity window drawn, and the test
// for a valid kind, since callers treat 0 as no such box. It also scales currency gifts, so
// changing a number here changes the payouts as well as the odds.
int MyStore_Controller::GiftsInBox(int kind) {
    switch (kind) {
        case 0: return 2;
        case 1: return 3;
        case 2: return 5;
        default: return 0;
    }
}

int MyStore_Controller::BoxPrice(int kind) {
    switch (kind) {
        case 1: return kMediumBoxPriceGold;
        case 2: return kBigBoxPriceGold;
        default: return 0;
    }
}

void MyStore_Controller::Awake() {
    inst = this;
    // A big box's opening never grows the list again.
    opening.reserve(static_cast<size_t>(GiftsInBox(2)));
    SKY_EXPOSE(MyStore_Controller, Activate);
    SKY_EXPOSE(MyStore_Controller, OpenBox);
    SKY_EXPOSE(MyStore_Controller, BuyBox);
    SKY_EXPOSE(MyStore_Controller, UpdateBox);
    SKY_EXPOSE(MyStore_Controller, GetGifts);
    SKY_EXPOSE(MyStore_Controller, GenerateGiftIndex);
    SKY_EXPOSE(MyStore_Controller, ShowOdds);
    SKY_EXPOSE(MyStore_Controller, HideOdds);
    SKY_EXPOSE(MyStore_Controller, OddsText);
    SKY_EXPOSE(MyStore_Controller, OpeningLog);
}

void MyStore_Controller::Start() {
    // Present in the scene at load: centre the window and hide it until the
    // menu's box control opens it.
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    node().SetActive(false);
}

void MyStore_Controller::OnDestroy() {
    // The check keeps a controller destroyed late from clearing the pointer of another one that
    // has since registered itself in Awake.
    if (inst == this) inst = nullptr;
}

// ---------------------------------------------------------------- showing

void MyStore_Controller::Activate(bool value) {
    node().SetActive(value);  // hiding stops the running sequence where it stands
    // A sequence that has been stopped cannot reach the line that clears this flag. Left set, it
    // would make GetGifts refuse to leave the gifts panel.
    revealing = false;
    if (!value) {
        // A reveal cut short never reached its refresh of the balances; what
        // it showed is credited already.
        if (FlyGUI* gui = FlyGUI::init) {
            gui->UpdateMoney();
            gui->UpdateGold();
        }
        return;
    }
    // The marker the results switch on for boxes won: they are seen now.
    if (FlyGUI* gui = FlyGUI::init; gui && gui->warehouseDot) gui->warehouseDot->SetActive(false);
    SetShown(oddsPanel, false);
    StopAllSequences();
    StartSequence(CardSequence());
}

namespace {

std::string DuplicateText(const MyStore_Controller::Credited& gift) {
    return Localization::getLocalizedString("duplicate") + ":\n" + std::to_string(gift.amount);
}

}  // namespace

Sequence MyStore_Controller::CardSequence() {
    // Every card gets its count, text and click action before the first wait. An empty slot in
    // Items still takes its step below, so three slots take 3 x 0.55 = 1.65 s before the panels
    // are switched.
    for (int id = 0; id < static_cast<int>(Items.size()); ++id) UpdateBox(id);
    for (GUIItem* card : Items) {
        if (card) Play(card->anim, "GUI_Item_SuccesfulBuy");
        co_await Wait(kCardStepSec);
    }
    revealing = false;
    SetShown(boxesPanel, true);
    SetShown(giftsPanel, false);
}

// ---------------------------------------------------------------- box cards

void MyStore_Controller::UpdateBox(int id) {
    FlyGUI* gui = FlyGUI::init;
    // This range check also covers SetButton, which indexes myBoxes with the same id and does not
    // test it again.
    if (id < 0 || id >= static_cast<int>(Items.size()) || !Items[static_cast<size_t>(id)] || !gui || !gui->myData ||
        id >= static_cast<int>(gui->myData->myBoxes.size()))
        return;
    GUIItem& card = *Items[static_cast<size_t>(id)];
    const int count = gui->myData->myBoxes[static_cast<size_t>(id)];
    if (card.boxCount) card.boxCount->SetText(count > 0 ? std::to_string(count) : std::string("0"));
    WriteBoxText(card, id, count);
    SetButton(card, id);
}

void MyStore_Controller::WriteBoxText(GUIItem& card, int id, int count) {
    // Remembered even when the card has no text label. RefreshTexts repeats the wording from this
    // number, so a language change needs no look at the game record.
    card.shownCount = count;
    if (!card.boxTxt) return;
    if (count > 0) card.boxTxt->SetText(Localization::getLocalizedString("open"));
    else
        card.boxTxt->SetText(id == 0 ? Localization::getLocalizedString("watchADS") + "<sprite=2>"
                                     : Localization::getLocalizedString("buyBox") + " " + std::to_string(BoxPrice(id)) +
                                           "<sprite=0>");
}

void MyStore_Controller::SetButton(GUIItem& card, int id) {
    Button* button = card.boxBtn ? card.boxBtn->GetComponent<Button>() : nullptr;
    if (!button) return;
    // UpdateBox runs again after each purchase and opening. Without clearing first, the listeners
    // would pile up and one click would run the old action along with the new one, such as buying
    // and opening at once.
    button->onClick.RemoveAllListeners();
    const int count = FlyGUI::init && FlyGUI::init->myData ? FlyGUI::init->myData->myBoxes[static_cast<size_t>(id)] : 0;
    if (count > 0) {
        button->onClick.AddListener([this, id] { OpenBox(id); });
    } else if (id == 0) {
        button->onClick.AddListener([] {
            // The click just asks for the video; no box is added here.
            if (YandexAds* ads = YandexAds::init) ads->ShowRewardedVideo(kRewardedBoxVideoId);
        });
    } else {
        button->onClick.AddListener([this, id] { BuyBox(id); });
    }
}

void MyStore_Controller::BuyBox(int _n) {
    FlyGUI* gui = FlyGUI::init;
    const int price = BoxPrice(_n);
    // A price of 0 also stands for an unknown kind, so past this line _n is 1 or 2. With 7 gold a
    // medium box leaves 2, and a second one is refused below because 2 is less than 5.
    if (price <= 0 || !gui || !gui->myData) return;  // the small box is not sold
    Game_Data& data = *gui->myData;
    if (data.gold < price) return;
    data.gold -= price;
    int& boxes = data.myBoxes[static_cast<size_t>(_n)];
    boxes = SaturatingAdd(boxes, 1);
    gui->SaveGameData();
    UpdateBox(_n);
    gui->UpdateGold();
}

// ---------------------------------------------------------------- drawing

int MyStore_Controller::GenerateGiftIndex(int rare) {
    const int length = static_cast<int>(giftsBase.size());
    if (length == 0) return -1;
    // Must stay in step with RarityWindowSize, which the displayed odds rely on. With 12 entries,
    // window 3 gives 60 x 0.12 = 7.2, so the draw picks among entries 0 to 6; window 5 reaches the
    // whole table.
    float w = static_cast<float>(rare * 20) * (static_cast<float>(length) / 100.0f);
    w = std::min(w, static_cast<float>(length));
    return Random::Range(0, TruncateToInt(w));  // entry 0 when the window truncates to nothing
}

const Gift& MyStore_Controller::GenerateGift(int rare) {
    // The function returns a reference, so the empty-table case needs an object that outlives the
    // call. A reference to a real entry lasts only as long as giftsBase is not resized or
    // replaced.
    static const Gift none{};
    const int index = GenerateGiftIndex(rare);
    return index < 0 ? none : giftsBase[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- opening

void MyStore_Controller::OpenBox(int _n) {
    FlyGUI* gui = FlyGUI::init;
    // CreditOpening dereferences the interface, the record and the first pilot unchecked and uses
    // the drawn index directly, so all of these must be established here. A refused call returns
    // before StopAllSequences and leaves a running reveal undisturbed.
    if (!gui || !gui->myData || gui->myPlayers.empty() || GiftsInBox(_n) == 0 || giftsBase.empty()) return;
    if (gui->myData->myBoxes[static_cast<size_t>(_n)] <= 0) return;
    // The reveal running shows the opening about to be replaced: it goes
    // first (its box is paid and saved already).
    StopAllSequences();
    CreditOpening(_n);
    StartSequence(OpenAnimation(_n));
}

void MyStore_Controller::CreditOpening(int _n) {
    FlyGUI& gui = *FlyGUI::init;
    Game_Data& data = *gui.myData;
    PlayerData& pilot = *gui.myPlayers.front();  // the one pilot, saved at index 0
    const int gifts = GiftsInBox(_n);
    // The factor is 1 for a small box, 1.5 for a medium and 2.5 for a big one, so a money gift
    // from a big box lies between 250 and 2500.
    const float factor = 0.5f * static_cast<float>(gifts);

    opening.clear();
    // All draws are made before anything is credited, one from each window from 1 up, so `opening`
    // is in window order.
    for (int rare = 1; rare <= gifts; ++rare) opening.push_back(Credited{GenerateGiftIndex(rare)});
    data.myBoxes[static_cast<size_t>(_n)] -= 1;

    for (Credited& credited : opening) {
        const Item& item = giftsBase[static_cast<size_t>(credited.entry)].myItem;
        credited.icon = item.icon;
        if (item.myMultiple == Item::MultipleSingle::MULTIPLE) {
            credited.kind = Credited::Kind::Currency;
            float low = 0.0f, high = 0.0f;
            CurrencyRange(item.myCurrency, low, high);
            const float amount = factor * Random::Range(low, high);
            credited.shownAmount = amount;
            // The fraction is dropped from the credit: 1.5 gold drawn in a medium box becomes 2.25
            // and pays 2.
            credited.amount = TruncateToInt(amount);
            switch (item.myCurrency) {
                case Item::BuyCurrency::MONEY: data.money = SaturatingAdd(data.money, credited.amount); break;
                case Item::BuyCurrency::GOLD: data.gold = SaturatingAdd(data.gold, credited.amount); break;
                case Item::BuyCurrency::EXP: CreditExperience(credited.amount); break;
                case Item::BuyCurrency::SKILLPOINT:
                    pilot.playerFreePoints = SaturatingAdd(pilot.playerFreePoints, credited.amount);
                    if (gui.playerDot) gui.playerDot->SetActive(true);
                    break;
            }
            continue;
        }
        // An item gift; an id outside the records cannot come from the
        // checked content, and pays nothing.
        if (item.id < 0 || item.id >= static_cast<int>(data.myItems.size())) continue;
        int& state = data.myItems[static_cast<size_t>(item.id)];
        // Ownership is tested and written gift by gift, so if one box draws the same item twice,
        // the first copy is new and the second is paid as a duplicate. States above kItemOwned
        // count as owned too and are left unchanged.
        if (state < kItemOwned) {
            credited.kind = Credited::Kind::NewItem;
            state = kItemOwned;
            if (gui.aeroplaneDot) gui.aeroplaneDot->SetActive(true);
            continue;
        }
        credited.kind = Credited::Kind::Duplicate;
        // The rarity picks both the currency and the size of the pay: rare 0 gives 1000 money,
        // rare 2 gives 3000 money, and rare 3 switches to 400 gold.
        credited.paidInGold = item.rare > 2;
        if (credited.paidInGold) {
            credited.amount = (item.rare + 1) * 100;
            data.gold = SaturatingAdd(data.gold, credited.amount);
        } else {
            credited.amount = (item.rare + 1) * 1000;
            data.money = SaturatingAdd(data.money, credited.amount);
        }
    }
    Debug::Logf("Open box {}: {} gifts", _n, opening.size());
    // One write of the store holds the box taken and everything it paid.
    gui.SaveGameDataWithPlayer(0);
}

// Needs a live interface and at least one pilot, which OpenBox has checked on the opening path.
// The amount is added before LevelUp runs, so the new total decides the levels, and the pilot
// marker lights only if a level was gained.
void MyStore_Controller::CreditExperience(int amount) {
    FlyGUI& gui = *FlyGUI::init;
    PlayerData& pilot = *gui.myPlayers.front();
    pilot.playerExpirience = SaturatingAdd(pilot.playerExpirience, amount);
    if (pilot.LevelUp() > 0 && gui.playerDot) gui.playerDot->SetActive(true);
}

Sequence MyStore_Controller::OpenAnimation(int _n) {
    revealing = true;
    if (giftPanelBtn) giftPanelBtn->interactable = false;
    SetShown(oddsPanel, false);
    SetShown(tapToHide, false);
    SetShown(boxesPanel, false);
    SetShown(giftsPanel, true);
    // The box was taken when it was opened; the card shows what is left.
    UpdateBox(_n);
    // A big box may have left five cards visible; a small one after it fills only the first two,
    // so all are hidden first.
    for (GiftGUI* card : Gifts)
        if (card) card->node().SetActive(false);

    for (size_t i = 0; i < opening.size(); ++i) {
        // This reference is held across the waits below, while CreditOpening clears and refills
        // the list. That is why OpenBox stops the sequence before crediting the next box.
        const Credited& gift = opening[i];
        GiftGUI* card = i < Gifts.size() ? Gifts[i] : nullptr;
        Animation* anim = card ? card->anim : nullptr;
        Label* count = card ? card->count : nullptr;
        if (card) {
            card->node().SetActive(true);
            if (card->img) card->img->sprite = gift.icon;
        }
        Play(anim, "GUI_Item_SuccesfulBuy");
        // Hidden until the figure is written. RefreshTexts also reads this state to tell whether
        // the reveal has reached a duplicate's pay, so the label must not be shown early.
        if (count) count->node().SetActive(false);
        switch (gift.kind) {
            case Credited::Kind::Currency:
                Play(anim, "Show");
                co_await Wait(ClipLength(anim, "Show"));
                if (count) {
                    count->SetText(FormatNumber(gift.shownAmount, "0"));
                    count->node().SetActive(true);
                }
                break;
            // A new item shows just its icon; the number stays hidden.
            case Credited::Kind::NewItem: break;
            case Credited::Kind::Duplicate:
                // The item's own icon stays up for a second, then the card hides and comes back
                // with the currency icon and the amount paid for it.
                co_await Wait(kDuplicateWaitSec);
                Play(anim, "Hide");
                co_await Wait(ClipLength(anim, "Hide"));
                Play(anim, "Show");
                if (card && card->img) card->img->sprite = gift.paidInGold ? goldIcon : moneyIcon;
                if (count) {
                    count->SetText(DuplicateText(gift));
                    count->node().SetActive(true);
                }
                break;
        }
        co_await Wait(kGiftStepSec);
    }

    revealing = false;
    SetShown(tapToHide, true);
    if (tapToHide)
        if (auto* pulse = tapToHide->GetComponent<Animation>()) pulse->Play("TapToHide");
    FlyGUI* gui = FlyGUI::init;
    if (gui) gui->SaveGameData();
    if (giftPanelBtn) giftPanelBtn->interactable = true;
    if (gui) {
        // The balances on screen are refreshed after the last card, although the sums were saved
        // before the first one appeared.
        gui->UpdateMoney();
        gui->UpdateGold();
    }
}

void MyStore_Controller::GetGifts() {
    if (revealing) return;  // the collect control is not shown before the reveal ends
    SetShown(tapToHide, false);
    SetShown(boxesPanel, true);
    SetShown(giftsPanel, false);
    if (FlyGUI::init) FlyGUI::init->SaveGameData();
}

std::string MyStore_Controller::OpeningLog() const {
    Json log = Json::array();
    for (const Credited& gift : opening) {
        const Item& item = giftsBase[static_cast<size_t>(gift.entry)].myItem;
        Json line = Json::object();
        line["entry"] = gift.entry;
        if (gift.kind == Credited::Kind::Currency) {
            // Indexed by the currency's enum value, so the names must stay in the enum's order.
            static const char* const kNames[] = {"MONEY", "GOLD", "EXP", "SKILLPOINT"};
            line["gift"] = kNames[static_cast<int>(item.myCurrency)];
        } else {
            line["gift"] = "item";
            line["id"] = item.id;
        }
        line["duplicate"] = gift.kind == Credited::Kind::Duplicate;
        line["amount"] = gift.amount;
        line["inGold"] = gift.paidInGold;
        log.push_back(std::move(line));
    }
    return log.dump();
}

// ---------------------------------------------------------------- odds

std::string MyStore_Controller::OddsText(int _n) const {
    std::string text;
    if (GiftsInBox(_n) == 0) return text;
    for (const GiftOdds& line : BoxOdds(giftsBase, GiftsInBox(_n))) {
        // With 12 distinct entries a small box draws from the first 4 at most, so entries 4 to 11
        // have a chance of 0 and get no line.
        if (line.chance <= 0.0) continue;  // only a bigger box holds it
        if (!text.empty()) text += "\n";
        text += Localization::getLocalizedString(giftsBase[static_cast<size_t>(line.firstEntry)].myItem.itemName) +
                ": " + FormatNumber(line.chance * 100.0, "0.0") + "%";
    }
    return text;
}

void MyStore_Controller::ShowOdds(int _n) {
    // An unknown kind leaves the panel and the remembered kind as they were.
    if (GiftsInBox(_n) == 0) return;
    shownOdds = _n;
    WriteOddsTexts();
    SetShown(oddsPanel, true);
}

void MyStore_Controller::WriteOddsTexts() {
    if (oddsTitle)
        oddsTitle->SetText(Localization::getLocalizedString("box_" + std::to_string(shownOdds)) + ": " +
                           Localization::getLocalizedString("odds_title"));
    if (oddsTxt) oddsTxt->SetText(OddsText(shownOdds));
}

void MyStore_Controller::HideOdds() { SetShown(oddsPanel, false); }

// ---------------------------------------------------------------- language

void MyStore_Controller::RefreshTexts() {
    // Only wording is rewritten here; counts and click actions stay. Cards still at -1 have had no
    // text written and are skipped.
    for (size_t id = 0; id < Items.size(); ++id)
        if (GUIItem* card = Items[id]; card && card->shownCount >= 0)
            WriteBoxText(*card, static_cast<int>(id), card->shownCount);
    // A duplicate's card shows its line from the moment the reveal reached it;
    // one not reached yet is written when it is.
    for (size_t i = 0; i < opening.size() && i < Gifts.size(); ++i) {
        GiftGUI* card = Gifts[i];
        if (opening[i].kind != Credited::Kind::Duplicate || !card || !card->count || !card->count->node().activeSelf())
            continue;
        card->count->SetText(DuplicateText(opening[i]));
    }
    if (shownOdds >= 0) WriteOddsTexts();
}

}  // namespace sky
