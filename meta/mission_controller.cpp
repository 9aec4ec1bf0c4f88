/*
 * Runs the quest slots: fills them from templates, advances, pays and empties them, and shows them
 * on the window's panels. Slot i of the list belongs to panel i, and the methods that take a slot
 * number go through Slot and Panel, which turn a bad index into null. Changes go to the record
 * first, then to the save, and then to the panel through UpdateQuest, which reads the record
 * again.
 */
#include "meta/mission_controller.h"

#include <algorithm>
#include <limits>

#include "meta/mission_btn_controller.h"
#include "meta/quest_gui_controller.h"
#include "platform/log.h"
#include "platform/operations.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky {

Mission_Controller* Mission_Controller::init = nullptr;

namespace {

std::shared_ptr<Missions> LiveMissions() {
    FlyGUI* gui = FlyGUI::init;
    return gui ? gui->myMissions : nullptr;
}

// The templates must not be empty, which both callers check first. The copy keeps the template's
// own progress and count; only active is forced on.
Quest DrawTemplate(const std::vector<Quest>& templates, int& index) {
    index = Random::Range(0, static_cast<int>(templates.size()));
    Quest quest = templates[static_cast<size_t>(index)];
    quest.active = true;
    return quest;
}

}  // namespace

// Works on the list it is given and saves nothing, so the caller must save. With five slots, 0 and
// 2 active, and a count of 2, it fills 1 and 3, returns 2 and leaves 4 empty.
int Mission_Controller::FillEmptySlots(Missions& missions, const std::vector<Quest>& templates, int count, int slots) {
    if (templates.empty()) return 0;
    const int walk = std::min(slots, static_cast<int>(missions.myQuests.size()));
    int filled = 0;
    for (int i = 0; i < walk && count > 0; ++i) {
        Quest& slot = missions.myQuests[static_cast<size_t>(i)];
        if (slot.active) continue;
        int index = 0;
        slot = DrawTemplate(templates, index);
        --count;
        ++filled;
    }
    return filled;
}

void Mission_Controller::Awake() {
    init = this;
    SKY_EXPOSE(Mission_Controller, Activate);
    SKY_EXPOSE(Mission_Controller, AddMission);
    SKY_EXPOSE(Mission_Controller, FinishMission);
    SKY_EXPOSE(Mission_Controller, AddProgress);
    SKY_EXPOSE(Mission_Controller, RemoveMission);
    SKY_EXPOSE(Mission_Controller, UpdateQuest);
}

void Mission_Controller::Start() {
    // Present in the scene at load: centre the window and hide it until the
    // menu's quest control opens it.
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    node().SetActive(false);
}

void Mission_Controller::OnDestroy() {
    if (init == this) init = nullptr;
}

void Mission_Controller::Activate(bool value) {
    node().SetActive(value);
    if (!value) return;
    myMissions = LiveMissions();
    // A reopening during the opening run would otherwise leave two runs flipping the same panels.
    StopAllSequences();
    StartSequence(ActivateAnimation());
}

Sequence Mission_Controller::ActivateAnimation() {
    Debug::Log("ActivateAnimation");
    if (!myMissions) co_return;
    for (QuestGUI_Controller* panel : myQuests)
        if (panel) panel->Hide();
    for (size_t i = 0; i < myQuests.size() && i < myMissions->myQuests.size(); ++i) {
        QuestGUI_Controller* panel = myQuests[i];
        // Read again after each wait: the list may have changed meanwhile.
        const Quest quest = myMissions->myQuests[i];
        if (panel) {
            if (quest.active) panel->LoadData(quest);
            else panel->EmptyQUest();
            panel->OpenQuest(quest.active);
        }
        // The wait also follows an unset panel, so slot i always starts i * 0.1 s after the first:
        // slot 4 at 0.4 s.
        co_await Wait(kOpenStepSec);
    }
}

// The pointer goes straight into the list's vector: it is good only while the list lives and its
// vector is not resized, so use it at once and do not keep it across a wait.
Quest* Mission_Controller::Slot(int _n) {
    const std::shared_ptr<Missions> missions = myMissions ? myMissions : LiveMissions();
    if (!missions || _n < 0 || _n >= static_cast<int>(missions->myQuests.size())) return nullptr;
    return &missions->myQuests[static_cast<size_t>(_n)];
}

QuestGUI_Controller* Mission_Controller::Panel(int _n) {
    if (_n < 0 || _n >= static_cast<int>(myQuests.size())) return nullptr;
    return myQuests[static_cast<size_t>(_n)];
}

// Fills the lowest empty slot that also has a panel, then stops. With no such slot it neither
// changes nor saves anything.
void Mission_Controller::AddMission() {
    FlyGUI* gui = FlyGUI::init;
    std::shared_ptr<Missions> missions = LiveMissions();
    if (!gui || !missions || questsInList.empty()) return;
    const int walk = std::min(static_cast<int>(myQuests.size()), static_cast<int>(missions->myQuests.size()));
    for (int i = 0; i < walk; ++i) {
        Quest& slot = missions->myQuests[static_cast<size_t>(i)];
        if (slot.active) continue;
        int index = 0;
        slot = DrawTemplate(questsInList, index);
        gui->SaveMissions();
        UpdateQuest(i);
        Debug::Logf("Quest: {} Added", index);
        return;
    }
}

void Mission_Controller::FinishMission(int _id) {
    FlyGUI* gui = FlyGUI::init;
    Quest* quest = Slot(_id);
    // Only a quest that is there and complete pays: the panel's button is
    // clickable only then, and a second call (a double tap, a script) on the
    // emptied slot must not pay its old reward again.
    if (!gui || !gui->myData || !quest || !quest->active || quest->progress < quest->count) return;
    // Saturating: a balance never wraps.
    const long long gold = static_cast<long long>(gui->myData->gold) + quest->reward;
    // The sum is made in long long because int would overflow first: 2147483600 gold plus 100
    // gives 2147483700, stored as 2147483647.
    gui->myData->gold = static_cast<int>(std::min<long long>(gold, std::numeric_limits<int>::max()));
    gui->SaveGameData();
    quest->active = false;
    quest->progress = 0;
    gui->SaveMissions();
    // The slot is already inactive here, so the panel turns to its closed face, and the badge
    // recount below no longer includes this quest.
    UpdateQuest(_id);
    gui->UpdateGold();
    if (Mission_Btn_Controller::init) Mission_Btn_Controller::init->UpdateSingle();
}

void Mission_Controller::AddProgress(int _n) {
    FlyGUI* gui = FlyGUI::init;
    Quest* quest = Slot(_n);
    if (!gui || !quest) return;
    // Stops at the largest int, since a signed overflow is undefined. Progress may pass the
    // target; completion is tested with >=.
    if (quest->progress < std::numeric_limits<int>::max()) ++quest->progress;
    gui->SaveMissions();
}

// Empties the slot without paying. An already empty slot returns early, so it causes no save and
// no flip.
void Mission_Controller::RemoveMission(int _id) {
    FlyGUI* gui = FlyGUI::init;
    Quest* quest = Slot(_id);
    if (!gui || !quest || !quest->active) return;
    quest->active = false;
    quest->progress = 0;
    gui->SaveMissions();
    UpdateQuest(_id);
    Debug::Logf("Quest: {} Removed", _id);
}

// Brings one panel in line with its record, texts and face together. It changes no quest, so it
// can be called again freely.
void Mission_Controller::UpdateQuest(int _n) {
    QuestGUI_Controller* panel = Panel(_n);
    Quest* quest = Slot(_n);
    if (!panel || !quest) return;
    if (quest->active) {
        panel->OpenQuest(true);
        panel->LoadData(*quest);
    } else {
        panel->EmptyQUest();
        panel->OpenQuest(false);
    }
}

}  // namespace sky
