// The bot gunner: plays battles through the same controls a player uses.
//
// In the main menu it first collects today's cell of the daily calendar that
// the boot opens over it and waits for the calendar to close, then taps the
// play control; in battle it picks the nearest enemy it can reach in front
// (enemies that are firing first), aims at where the enemy will be when a
// shell gets there (lead from the enemy's measured velocity and the shell's
// 300 units per second), fires in bursts while the aim is good, and reloads
// when the belt runs low and nothing is close; in the results it waits for
// the payout and returns to the menu.
// It turns the turret by setting the aiming control's two axes and presses
// and releases the fire control, so the game cannot tell it from a player.
//
// For demos, soak runs and benchmarks; deterministic for a seed.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/json.h"

namespace sky {

class Enemy;
class GameSession;

struct BotSummary {
    float kills = 0.0f;
    float shots = 0.0f;
    float killingHits = 0.0f;
    float damageDealt = 0.0f;
    double secondsSurvived = 0.0;
    float experience = 0.0f;
    int money = 0;
    int gold = 0;
    int boxes[3] = {0, 0, 0};
    int levelAfter = 0;
    bool finished = false;  // the battle ended and the bot is back in the menu
    // The store's last commit when the summary was taken failed: what the
    // battle paid is not on disk. saveError says why.
    bool saveFailed = false;
    std::string saveError;
    bool storeUnreadable = false;  // the store file could not be read at launch: nothing is saved over it

    Json ToJson() const;
};

class BotGunner {
public:
    explicit BotGunner(GameSession& session);

    // Decides this frame's inputs; call once before each frame.
    void Think();
    bool Done() const { return phase == Phase::Done; }
    const BotSummary& Summary() const { return summary; }

private:
    enum class Phase { Menu, Battle, Results, Done };

    // Whether the daily calendar is over the menu; collects today's cell
    // as a player does before anything behind it can be touched.
    bool CollectingDailyReward();
    void ThinkBattle();
    void ThinkResults();
    Enemy* PickTarget(const glm::vec3& muzzle, glm::vec3& aimPoint);
    glm::vec3 VelocityOf(Enemy* enemy, const glm::vec3& position);
    void SetTrigger(bool down);
    void SetAxes(glm::vec2 axes);

    GameSession& session;
    Phase phase = Phase::Menu;
    BotSummary summary;
    double battleStartSec = 0.0;
    double resultsSinceSec = 0.0;
    double burstSinceSec = 0.0;
    double pauseUntilSec = 0.0;
    bool triggerDown = false;

    // The last seen position of each tracked enemy, to measure velocity.
    struct Track {
        const Enemy* enemy = nullptr;
        glm::vec3 position{0.0f};
        glm::vec3 velocity{0.0f};
        long long frame = 0;
    };
    std::array<Track, 48> tracks{};
    std::vector<Enemy*> enemies;  // reused every frame
};

// Plays one battle from the main menu to the results and back, at most
// `limitSec` of game time; the summary says whether it finished.
BotSummary PlayBotBattle(GameSession& session, double limitSec = 3600.0);

// Makes the bot play battle after battle in `session`, thinking before each
// frame (the session's before-frame hook), whoever runs the frames: a
// script, the desktop window.
void KeepBotPlaying(GameSession& session);

}  // namespace sky
