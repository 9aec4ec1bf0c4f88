// Mission_Controller: the quest window. It shows the five quest slots of the
// main controller's live quest list, one panel each, pays a finished quest,
// and fills empty slots with copies of the designer's templates.
//
//   state  | entered by                       | what runs
//   -------+----------------------------------+----------------------------------
//   hidden | the first frame (centred), or    | nothing; the records still change
//          | Activate(false)                  | through AddMission and the others
//   shown  | Activate(true)                   | the opening sequence: every panel
//          |                                  | edge-on, then each flips in,
//          |                                  | kOpenStepSec apart
//
// Every change of the list is saved at once; finishing also saves the game
// record. The slots a player can finish are counted by the menu's badge.
#pragma once

#include <memory>
#include <vector>

#include "platform/scene.h"
#include "platform/sequence.h"
#include "shell/records.h"

namespace sky {

class QuestGUI_Controller;

class Mission_Controller : public Component {
public:
    static Mission_Controller* init;
    static constexpr float kOpenStepSec = 0.1f;

    std::vector<QuestGUI_Controller*> myQuests;  // one panel per slot, in slot order
    std::vector<Quest> questsInList;             // the templates a refill copies
    std::shared_ptr<Missions> myMissions;        // the list shown; set on opening

    // Fills up to `count` empty slots of `missions`, lowest first, with
    // copies of uniformly drawn templates; returns how many it filled.
    static int FillEmptySlots(Missions& missions, const std::vector<Quest>& templates, int count, int slots);

    void Activate(bool value);
    void AddMission();
    void FinishMission(int _id);
    void AddProgress(int _n);
    void RemoveMission(int _id);
    void UpdateQuest(int _n);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Sequence ActivateAnimation();
    // The slot `_n` of the live list; null when there is none.
    Quest* Slot(int _n);
    QuestGUI_Controller* Panel(int _n);
};

}  // namespace sky
