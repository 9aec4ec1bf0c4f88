#include "shell/records.h"

namespace sky {
namespace {

template <class T>
void FitTo(std::vector<T>& values, size_t size, const T& fill) {
    values.resize(size, fill);
}

}  // namespace

void Game_Data::Normalize() {
    FitTo(myItems, kItemCount, 0);
    const std::vector<int> newBoxes = Game_Data{}.myBoxes;
    for (size_t i = myBoxes.size(); i < newBoxes.size(); ++i) myBoxes.push_back(newBoxes[i]);
    FitTo(myBoxes, kBoxKindCount, 0);
}

void PlayerData::Normalize() { FitTo(myStats, kSkillCount, 0); }

void Missions::Normalize() { FitTo(myQuests, kQuestSlotCount, Quest{}); }

}  // namespace sky
