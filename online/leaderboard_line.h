// Leaderboard_Line: one line of the leaderboard window: the place badge (and
// the place as a number from place 4), the name and the score; it lights up
// with "GUI_Item_SuccesfulBuy" after its delay.
#pragma once

#include <string>
#include <vector>

#include "platform/scene.h"

namespace sky {

class Animation;
class Label;

class Leaderboard_Line : public Component {
public:
    // Badge k stands for place k + 1; the last one for every place beyond.
    std::vector<Node*> placeImgs;
    Label* placeTmp = nullptr;
    Label* nameTmp = nullptr;
    Label* scoreTmp = nullptr;
    Animation* anim = nullptr;

    // Fills the line and lights it after `delay` seconds; a place of 0 or
    // below shows badge 0.
    void Activate(int place, const std::string& name, const std::string& score, float delay);
    // The line of a player the server holds no entry for yet: a dash for the
    // place and the score, no badge.
    void ActivateWithoutEntry(const std::string& name, float delay);

private:
    Sequence Fill(int place, std::string name, std::string score, float delay);
    Sequence Light(float delay);
};

}  // namespace sky
