// Leaderboard: the window with the player's own place and score on a line of
// its own and the top ten of the leaderboard below it.
//
// Each opening reloads both (nothing is cached): the loading indicator shows,
// the own entry is asked for; once it answers, the own line fills ("You",
// the score as a whole number; a dash for place and score when the server
// holds no entry yet) and the top page is asked for; once that answers the
// indicator hides and the lines light up one after another, 0.1 s apart. A
// top page that cannot be fetched leaves the lines hidden and the indicator
// showing. An answer that arrives after the window was closed is dropped.
#pragma once

#include <vector>

#include "online/game_services.h"
#include "platform/scene.h"

namespace sky {

class Leaderboard_Line;

class Leaderboard : public Component {
public:
    static Leaderboard* init;
    static constexpr float kLineDelaySec = 0.1f;

    Node* loadingOBj = nullptr;
    std::vector<Leaderboard_Line*> players;  // the top lines, in order
    Leaderboard_Line* curPlayer = nullptr;

    void Activate(bool value);
    void LoadData(const std::vector<Game_Services::PlayerInfo>& rows);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    int opening = 0;  // counts openings, so a late answer to an earlier one is dropped
};

}  // namespace sky
