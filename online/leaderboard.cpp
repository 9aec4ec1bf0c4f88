/*
 * Fills the leaderboard window in two chained requests, first the player's own entry and then the
 * top page. Activate hides the old lines and starts the chain, and LoadData puts the page's rows
 * into the lines. The opening counter ties each answer to the opening that asked for it.
 */
#include "online/leaderboard.h"

#include "online/leaderboard_line.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "platform/operations.h"
#include "platform/ui.h"

namespace sky {

Leaderboard* Leaderboard::init = nullptr;

void Leaderboard::Awake() {
    init = this;
    SKY_EXPOSE(Leaderboard, Activate);
}

void Leaderboard::Start() {
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 1.0f});
    node().SetActive(false);
}

void Leaderboard::OnDestroy() {
    if (init == this) init = nullptr;
}

void Leaderboard::Activate(bool value) {
    // Closing counts too. If the window is opened (1), closed (2) and opened again (3), an answer
    // to the first request finds 3 instead of 1 and is dropped, although the window is active
    // again.
    ++opening;
    node().SetActive(value);
    if (!value) return;
    if (loadingOBj) loadingOBj->SetActive(true);
    // Nothing of an earlier opening shows: the lines wait for this one's page.
    for (Leaderboard_Line* line : players)
        if (line) line->node().SetActive(false);
    Game_Services* services = Game_Services::init;
    if (!services) return;
    const int thisOpening = opening;
    services->LoadPlayerPlace([this, thisOpening](int place, float score) {
        if (thisOpening != opening || !node().activeSelf()) return;
        if (curPlayer) {
            if (place >= 1) curPlayer->Activate(place, "You", FormatNumber(score, "0"), 0.0f);
            else curPlayer->ActivateWithoutEntry("You", 0.0f);
        }
        Debug::Logf("Place : {0} Score: {1}", place, FormatNumber(score, "0.##"));
        // The services are looked up again because this runs in a later frame, when the component
        // may be gone.
        if (Game_Services* again = Game_Services::init)
            again->LoadLB([this, thisOpening](const std::vector<Game_Services::PlayerInfo>& rows) {
                if (thisOpening != opening || !node().activeSelf()) return;
                LoadData(rows);
            });
    });
}

void Leaderboard::LoadData(const std::vector<Game_Services::PlayerInfo>& rows) {
    if (loadingOBj) loadingOBj->SetActive(false);
    for (Leaderboard_Line* line : players)
        if (line) line->node().SetActive(false);
    // The shorter of the two lists sets the limit: surplus lines stay hidden and surplus rows are
    // ignored. The row at index 2 lights after 0.2 s.
    for (size_t j = 0; j < rows.size() && j < players.size(); ++j) {
        Leaderboard_Line* line = players[j];
        if (!line) continue;
        const Game_Services::PlayerInfo& row = rows[j];
        line->node().SetActive(true);
        line->Activate(row.rank, !row.plNick.empty() ? row.plNick : row.plID,
                       FormatNumber(static_cast<double>(row.kill), "0"), static_cast<float>(j) * kLineDelaySec);
    }
}

}  // namespace sky
