/*
 * Runs the daily reward calendar from the date check to the saved payout. Opening the window
 * starts a sequence that takes the date from the server reply or the device clock, compares it
 * with the game record, and either hides the window or marks one cell as today's. That cell's
 * click handler leads back to the calendar, which pays, saves and plays the closing. The granted
 * cell's index is the state they share: it is -1 unless a payout is waiting, so it decides whether
 * a click pays. Cells are filled before the first date check.
 */
#include "meta/daily_reward.h"

#include <algorithm>
#include <array>

#include "meta/localization.h"
#include "meta/mission_controller.h"
#include "platform/animation.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/operations.h"
#include "platform/saturating.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky {

namespace {

// A field longer than this is no date: it also keeps IntParseFast's value
// inside int.
constexpr std::size_t kMaxClockFieldDigits = 9;
constexpr int kMaxDayOfYear = 366;
// Four weeks. It keeps the doubling in PayoutOfDay to at most three steps, so the largest amount
// is 2000 << 3 = 16000.
constexpr int kCalendarDays = 28;

// An empty field fails too, so a reply with nothing between two colons is refused instead of being
// read as 0.
bool AllDigits(std::string_view field) {
    if (field.empty() || field.size() > kMaxClockFieldDigits) return false;
    for (char c : field)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Month and day are clamped first, so an odd date cannot index outside the table. 1 March 2024
// gives 59 + 1 = 60, plus 1 for the leap day = 61; January and February dates never get that extra
// day.
int DayOfYear(const DateTime& date) {
    static constexpr std::array<int, 12> kDaysBefore = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int month = std::clamp(date.month, 1, 12);
    int day = kDaysBefore[static_cast<std::size_t>(month - 1)] + std::clamp(date.day, 1, 31);
    if (month > 2 && IsLeapYear(date.year)) ++day;
    return day;
}

// Accepts null, as does SetClickable, so a cell with some of its parts unset still works.
void SetShown(Node* node, bool value) {
    if (node) node->SetActive(value);
}

void SetClickable(Button* button, bool value) {
    if (button) button->interactable = value;
}

}  // namespace

// "407" goes 4, 40, 407. Nine digits give at most 999999999, which fits an int; longer text could
// overflow, hence the length limit in AllDigits.
int IntParseFast(std::string_view text) {
    int value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
}

// Splits without copying: the fields are views into `body`. "2024:61:301:1230" gives year 2024,
// day 61. An empty body yields one empty field and fails the count. The fourth field must be
// present, but its content is not checked.
std::optional<RewardDate> ParseClockReply(std::string_view body) {
    std::array<std::string_view, 4> fields;
    std::size_t count = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t colon = body.find(':', from);
        // Tested before the store below, so a fifth field ends the parse instead of writing past
        // the array.
        if (count == fields.size()) return std::nullopt;  // more than four fields
        fields[count++] = body.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from);
        if (colon == std::string_view::npos) break;
        from = colon + 1;
    }
    if (count != fields.size()) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if (!AllDigits(fields[i])) return std::nullopt;
    RewardDate date{IntParseFast(fields[0]), IntParseFast(fields[1])};
    IntParseFast(fields[2]);  // the date part: read, not used
    if (date.year < 1 || date.year > kMaxYear || date.day < 1 || date.day > kMaxDayOfYear) return std::nullopt;
    return date;
}

// The year is held to the range ParseClockReply accepts, so dates from both sources compare alike
// against the saved one.
RewardDate DeviceRewardDate() {
    const DateTime now = Device::Now();
    return RewardDate{std::clamp(now.year, 1, kMaxYear), DayOfYear(now)};
}

// The day counts only within the same year: day 1 of 2025 is later than day 366 of 2024, although
// 1 < 366.
bool IsNewRewardDay(RewardDate now, int lastYear, int lastDay) {
    if (now.year != lastYear) return now.year > lastYear;
    return now.day > lastDay;
}

DayPayout PayoutOfDay(int index) {
    if (index < 0 || index >= kCalendarDays) return {};
    using Kind = DayPayout::Kind;
    // The first week; every later week pays twice the week before.
    static constexpr std::array<DayPayout, 7> kFirstWeek = {{
        {Kind::Money, 500, 0},
        {Kind::Money, 2000, 0},
        {Kind::Gold, 3, 0},
        {Kind::Gold, 10, 0},
        {Kind::Box, 3, 0},
        {Kind::Box, 2, 1},
        {Kind::Box, 1, 2},
    }};
    // Index 9 is the third day of the second week: 9 % 7 = 2 picks 3 gold, and 9 / 7 = 1 shifts it
    // to 6. Only the amount grows; the box kind stays that of the first week.
    DayPayout payout = kFirstWeek[static_cast<std::size_t>(index % 7)];
    payout.amount <<= index / 7;
    return payout;
}

// ---------------------------------------------------------------- RewardItem

void RewardItem::Load(int d, const Picture* sprite, int num, DailyReward* dR) {
    filled = true;
    shownDay = d;
    RefreshTexts();
    if (icon) icon->sprite = sprite;
    if (countTxt) countTxt->SetText(std::to_string(num));
    if (!myBtn) return;
    // `d` counts from 1 and the calendar's cells from 0, hence d - 1. Each call adds another
    // listener, so a cell is meant to be loaded once; ActivateWin sees to that through `loaded`.
    myBtn->onClick.AddListener([dR, d, num] {
        Debug::Logf("Collect: {} NUM: {}", d, num);
        if (dR) dR->GetRewardAnimation(d - 1);
    });
}

// Before Load has run there is no day number, and a language change would otherwise write "day-0".
void RewardItem::RefreshTexts() {
    if (filled && dayTxt) dayTxt->SetText(Localization::getLocalizedString("day") + "-" + std::to_string(shownDay));
}

// Undoes what Getted hides as well as setting the highlight, because Grant runs Getted on this
// same cell first.
void RewardItem::ActivateItem() {
    SetShown(gettedBorder, false);
    if (anim) anim->Play("TapToHide");
    for (Component* part :
         {static_cast<Component*>(dayTxt), static_cast<Component*>(icon), static_cast<Component*>(countTxt)})
        if (part) part->node().SetActive(true);
    SetClickable(myBtn, true);
    SetShown(animBorder, true);
}

void RewardItem::DeactivateItem() {
    SetShown(gettedBorder, false);
    SetShown(animBorder, false);
    SetClickable(myBtn, false);
    for (Component* part :
         {static_cast<Component*>(dayTxt), static_cast<Component*>(icon), static_cast<Component*>(countTxt)})
        if (part) part->node().SetActive(true);
}

void RewardItem::Getted() {
    SetShown(gettedBorder, true);
    for (Component* part :
         {static_cast<Component*>(dayTxt), static_cast<Component*>(icon), static_cast<Component*>(countTxt)})
        if (part) part->node().SetActive(false);
    SetShown(animBorder, false);
    SetClickable(myBtn, false);
}

// ---------------------------------------------------------------- DailyReward

std::string DailyReward::ClockUrl(const std::string& serverBaseUrl) {
    // Must come before back(), which is undefined on an empty string. The empty result is also
    // what getTime takes as offline.
    if (serverBaseUrl.empty()) return {};
    std::string url = serverBaseUrl;
    if (url.back() != '/') url += '/';
    return url + "VarnokServer/Time.php";
}

void DailyReward::Awake() {
    SKY_EXPOSE(DailyReward, ActivateWin);
    SKY_EXPOSE(DailyReward, GetRewardAnimation);
    SKY_EXPOSE(DailyReward, AddRandomMissions);
    SKY_EXPOSE(DailyReward, GrantedCell);
    SKY_EXPOSE(DailyReward, DateSource);
}

void DailyReward::Start() {
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    node().SetActive(false);
}

// Drops the only owning reference, so a pending reply finds its weak token expired and returns
// before touching the destroyed component.
void DailyReward::OnDestroy() { requestToken.reset(); }

void DailyReward::ActivateWin(bool value) {
    node().SetActive(value);  // hiding stops the clock check or the closing where it stands
    if (!value) return;
    if (!loaded) FillCells();
    // A clock check or closing left from an earlier opening must not go on beside the new one,
    // where it could hide the window or decide twice.
    StopAllSequences();
    StartSequence(getTime());
}

void DailyReward::FillCells() {
    for (std::size_t i = 0; i < myItems.size(); ++i) {
        const int index = static_cast<int>(i);
        const DayPayout payout = PayoutOfDay(index);
        const Picture* sprite = nullptr;
        // The cases follow the order of the first-week table in PayoutOfDay; change both together
        // or a cell shows the wrong picture for what it pays. Index 12 gives case 5: the medium
        // box picture, with 2 << 1 = 4 boxes of kind 1.
        switch (index % 7) {
            case 0:
            case 1: sprite = rewardMoney; break;
            case 2:
            case 3: sprite = rewardGold; break;
            case 4: sprite = rewardSmallB; break;
            case 5: sprite = rewardMedBox; break;
            default: sprite = rewardBigBox; break;
        }
        // The cell shows what it pays.
        if (myItems[i]) myItems[i]->Load(index + 1, sprite, payout.amount, this);
    }
    loaded = true;
}

Sequence DailyReward::getTime() {
    SetShown(rewWin, false);
    // Withdraws a grant still waiting for its click, so nothing can be paid while the date is
    // being asked for.
    grantedCell = -1;
    dateSource.clear();
    std::optional<RewardDate> server;
    if (!urlGetTime.empty()) {
        // A new token: the reply of a request an earlier opening gave up on
        // is not this one's.
        requestToken = std::make_shared<int>(0);
        // Cleared before the request is sent, so an earlier answer cannot end this wait and
        // nothing the callback writes is wiped.
        clockReply.reset();
        clockAnswered = false;
        std::weak_ptr<int> token = requestToken;
        HttpGet(urlGetTime, [this, token](bool ok, const std::string& body) {
            if (token.expired()) return;
            clockAnswered = true;
            if (ok) clockReply = body;
        });
        const double until = world().time().Now() + clockWaitSec;
        // A failed request also sets `clockAnswered`, so it ends the wait at once with no reply
        // stored, and the device clock decides without waiting for the deadline.
        co_await WaitUntil([this, until] { return clockAnswered || world().time().Now() >= until; });
        requestToken = std::make_shared<int>(0);  // a late reply is dropped
        if (clockReply) server = ParseClockReply(*clockReply);
    }
    // The device clock is read at the time of the decision.
    dateSource = server ? "server" : "device";
    Decide(server ? *server : DeviceRewardDate());
}

// ActivateWin has already shown the container, so each path that grants nothing must hide it
// again. `testing` skips only the date comparison; the click still saves the date.
void DailyReward::Decide(RewardDate now) {
    const FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->myData) {
        node().SetActive(false);
        return;
    }
    if (testing) {
        Debug::Log("Testing New Day");
    } else if (!IsNewRewardDay(now, gui->myData->lastYear, gui->myData->lastDay)) {
        node().SetActive(false);
        Debug::Log("Same Day");
        return;
    } else {
        Debug::Log("Next Day or Next One");
    }
    Grant(now);
}

// Relies on Decide having checked the game record; call it only after that check.
void DailyReward::Grant(RewardDate now) {
    const Game_Data& data = *FlyGUI::init->myData;
    SetShown(rewWin, true);
    const int cells = static_cast<int>(myItems.size());
    // Today's cell: the one after the last rewarded, back to the first when
    // that reaches the number of cells (the last cell is never today's).
    int today = data.daysPlay + 1;
    if (today >= cells) today = 1;
    grantedCell = today - 1;
    // Kept for the click, which may come after midnight: the date saved is the one the grant was
    // decided on.
    grantedDate = now;
    AddRandomMissions(kGrantedQuests);
    for (int i = 0; i < cells; ++i) {
        if (!myItems[static_cast<std::size_t>(i)]) continue;
        if (i < today) myItems[static_cast<std::size_t>(i)]->Getted();
        else myItems[static_cast<std::size_t>(i)]->DeactivateItem();
    }
    // The loop above marks every cell below `today` as collected, today's own included, so this
    // has to follow it. With daysPlay = 3, `today` is 4: cells 0 to 3 are marked, then cell 3 is
    // made live.
    if (grantedCell >= 0 && grantedCell < cells && myItems[static_cast<std::size_t>(grantedCell)])
        myItems[static_cast<std::size_t>(grantedCell)]->ActivateItem();
}

void DailyReward::GetRewardAnimation(int ID) {
    FlyGUI* gui = FlyGUI::init;
    // Only today's cell pays, once: a second click while it closes, or a
    // call for another cell, changes nothing.
    if (!gui || !gui->myData || grantedCell < 0 || ID != grantedCell) return;
    grantedCell = -1;
    Debug::Logf("Get Reward N: {}", ID);
    if (ID < static_cast<int>(myItems.size()) && myItems[static_cast<std::size_t>(ID)])
        SetClickable(myItems[static_cast<std::size_t>(ID)]->myBtn, false);
    StopAllSequences();
    // The sequence only handles the looks. The payout below is made and saved within this call, so
    // closing the window during the animation loses nothing.
    StartSequence(SwitchIcon(ID));

    Game_Data& data = *gui->myData;
    const DayPayout payout = PayoutOfDay(ID);
    switch (payout.kind) {
        case DayPayout::Kind::Money: data.money = SaturatingAdd(data.money, payout.amount); break;
        case DayPayout::Kind::Gold: data.gold = SaturatingAdd(data.gold, payout.amount); break;
        case DayPayout::Kind::Box:
            if (payout.box < static_cast<int>(data.myBoxes.size())) {
                int& boxes = data.myBoxes[static_cast<std::size_t>(payout.box)];
                boxes = SaturatingAdd(boxes, payout.amount);
            }
            if (gui->warehouseDot) gui->warehouseDot->SetActive(true);
            break;
        case DayPayout::Kind::None: break;
    }
    // The day, the cell and the payout are committed in one save.
    data.daysPlay = ID + 1;
    gui->UpdateMoney();
    gui->UpdateGold();
    // Has to stay last among the record's changes: SaveTime writes the whole record, so the payout
    // and `daysPlay` must already be in it.
    SaveTime({grantedDate.year, grantedDate.day});
    Debug::Log("Save After Reward");
}

// Expects year, then day of the year. A shorter list changes and saves nothing; extra values are
// ignored.
void DailyReward::SaveTime(const std::vector<int>& tDayE) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->myData || tDayE.size() < 2) return;
    gui->myData->lastYear = std::clamp(tDayE[0], 0, kMaxYear);
    gui->myData->lastDay = std::clamp(tDayE[1], 0, kMaxDayNumber);
    gui->SaveGameData();
}

// The collected mark appears after the first wait and stays visible for the second. A missing cell
// skips the visuals, but the window still closes on time.
Sequence DailyReward::SwitchIcon(int _id) {
    RewardItem* item =
        _id >= 0 && _id < static_cast<int>(myItems.size()) ? myItems[static_cast<std::size_t>(_id)] : nullptr;
    if (item && item->anim) item->anim->Play("GUI_Item_SuccesfulBuy");
    co_await Wait(kSwitchIconStepSec);
    if (item) item->Getted();
    co_await Wait(kSwitchIconStepSec);
    node().SetActive(false);
}

void DailyReward::AddRandomMissions(int count) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->myMissions) return;
    // Without a quest window there are no templates to draw from; the slots stay as they are and
    // the list is still saved.
    if (const Mission_Controller* quests = Mission_Controller::init)
        Mission_Controller::FillEmptySlots(*gui->myMissions, quests->questsInList, count, kQuestSlotCount);
    gui->SaveMissions();
}

}  // namespace sky
