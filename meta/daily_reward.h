// DailyReward: the daily reward calendar, opened once at the end of boot.
// RewardItem: one cell of it.
//
// Once per new day the calendar shows: the days already rewarded collected,
// today's cell highlighted and clickable, the later days inactive. Clicking
// today's cell pays its reward (money, gold or boxes), plays the cell's
// closing animation and hides the window 2 s later.
//
// Whether a day is new is decided on the date pair (year, day of the year)
// against the saved date of the last reward (`lastYear`, `lastDay` of the
// game record): a later pair is a new day, the same or an earlier one is not,
// so the first launch of a new year grants and a clock set back never does.
// The date comes from the server clock (a plain text reply
// "year:day:date:time"), or from the device clock when the game plays
// offline, the reply is malformed, or no reply comes within `clockWaitSec`
// of game time.
//
// A grant changes nothing saved but the quest slots it refills: the day, the
// advanced `daysPlay` and the payout are committed together when today's cell
// is clicked, so a game closed between the grant and the click grants the
// same day again at its next launch, and a reward is never paid twice.
//
// States:
//
//   | State     | Shown                      | Entered by                       | Left by                       |
//   |-----------|----------------------------|----------------------------------|-------------------------------|
//   | hidden    | nothing                    | first frame; same day; closing   | ActivateWin(true)             |
//   | asking    | the container, no rewWin   | ActivateWin(true) (getTime)      | the date is decided           |
//   | granted   | rewWin, today's cell live  | a new day                        | today's cell clicked          |
//   | closing   | rewWin, nothing clickable  | GetRewardAnimation (SwitchIcon)  | 2 s later: hidden             |
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meta/localization_labels.h"
#include "platform/scene.h"
#include "platform/sequence.h"
#include "shell/records.h"

namespace sky {

class Animation;
class Button;
class DailyReward;
class Image;
class Label;
struct Picture;

// A calendar date as the decision reads it.
struct RewardDate {
    int year = 0;
    int day = 0;  // day of the year, 1 to 366
    friend bool operator==(const RewardDate&, const RewardDate&) = default;
};

// What one calendar cell pays.
struct DayPayout {
    enum class Kind { None, Money, Gold, Box };
    Kind kind = Kind::None;
    int amount = 0;
    int box = 0;  // the box kind (index of `myBoxes`) of a box payout
    friend bool operator==(const DayPayout&, const DayPayout&) = default;
};

// The decimal value of `text`, character by character: value × 10 + (code −
// code of "0") from 0, with no sign, no white space and no check. Callers
// check the characters first.
int IntParseFast(std::string_view text);

// The date of a server clock reply: four fields split by ":", the first
// three of decimal digits only, a year from 1 to kMaxYear and a day of the
// year from 1 to 366; nothing for anything else (an empty body included).
std::optional<RewardDate> ParseClockReply(std::string_view body);

// The device clock's date (Device::Now()): its year and its day of the year.
RewardDate DeviceRewardDate();

// Whether `now` is a later day than the saved date of the last reward.
bool IsNewRewardDay(RewardDate now, int lastYear, int lastDay);

// The payout of the cell of index `index` (0-based): a table of 28 days;
// a cell outside it pays nothing.
DayPayout PayoutOfDay(int index);

class RewardItem : public Component, public LocalizedTexts {
public:
    Button* myBtn = nullptr;  // the cell's button
    Image* icon = nullptr;
    Label* countTxt = nullptr;
    Label* dayTxt = nullptr;
    Node* animBorder = nullptr;    // the highlight frame of today's cell
    Node* gettedBorder = nullptr;  // the collected mark
    Animation* anim = nullptr;     // "TapToHide", "GUI_Item_SuccesfulBuy"

    // Fills the cell: "day-d", the icon, the count, and a click that pays
    // cell d − 1 of `dR`.
    void Load(int d, const Picture* sprite, int num, DailyReward* dR);
    void ActivateItem();    // today's cell
    void DeactivateItem();  // a later day
    void Getted();          // a collected day
    // "day-d" in the current language, once the cell has been filled.
    void RefreshTexts() override;

private:
    bool filled = false;  // Load has run
    int shownDay = 0;     // the d of the last Load
};

class DailyReward : public Component {
public:
    static constexpr float kSwitchIconStepSec = 1.0f;
    static constexpr float kDefaultClockWaitSec = 5.0f;
    static constexpr int kGrantedQuests = 2;  // empty quest slots a grant refills

    bool testing = false;              // every opening counts as a new day (a designer switch)
    std::vector<RewardItem*> myItems;  // the cells in day order
    Node* rewWin = nullptr;            // the visible reward window inside the container
    const Picture* rewardMoney = nullptr;
    const Picture* rewardGold = nullptr;
    const Picture* rewardSmallB = nullptr;
    const Picture* rewardMedBox = nullptr;
    const Picture* rewardBigBox = nullptr;
    // The server clock's address; empty: the game plays offline and the
    // device clock decides.
    std::string urlGetTime;
    bool loaded = false;                        // the cells have been filled
    float clockWaitSec = kDefaultClockWaitSec;  // game seconds the clock reply is waited for

    // The address of the clock of the game server at `serverBaseUrl`.
    static std::string ClockUrl(const std::string& serverBaseUrl);

    void ActivateWin(bool value);
    void GetRewardAnimation(int ID);
    void SaveTime(const std::vector<int>& tDayE);
    // Fills up to `count` empty quest slots, lowest first, with random
    // templates of the quest window, and saves the quest list.
    void AddRandomMissions(int count);

    // Today's cell while a grant waits for its click, else -1.
    int GrantedCell() const { return grantedCell; }
    // Where the last decision's date came from: "server", "device", or ""
    // before one.
    std::string DateSource() const { return dateSource; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Sequence getTime();
    Sequence SwitchIcon(int _id);
    void FillCells();
    void Decide(RewardDate now);
    void Grant(RewardDate now);

    int grantedCell = -1;  // 0-based
    RewardDate grantedDate;
    std::string dateSource;
    // Identifies the clock request waited for: a reply to an older one, or
    // one arriving after the component is gone, is dropped.
    std::shared_ptr<int> requestToken = std::make_shared<int>(0);
    std::optional<std::string> clockReply;  // the body of a good reply; empty optional: none or failed
    bool clockAnswered = false;
};

}  // namespace sky
