/*
 * Writes one line's badge and texts, then plays its highlight after a delay. Both public methods
 * first stop the sequences still running, so a highlight left from an earlier filling cannot play
 * on the new content.
 */
#include "online/leaderboard_line.h"

#include <algorithm>
#include <utility>

#include "platform/animation.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace sky {

void Leaderboard_Line::Activate(int place, const std::string& name, const std::string& score, float delay) {
    StopAllSequences();
    StartSequence(Fill(place, name, score, delay));
}

void Leaderboard_Line::ActivateWithoutEntry(const std::string& name, float delay) {
    StopAllSequences();
    for (Node* badge : placeImgs)
        if (badge) badge->SetActive(false);
    if (placeTmp) placeTmp->SetText("-");
    if (nameTmp) nameTmp->SetText(name);
    if (scoreTmp) scoreTmp->SetText("-");
    StartSequence(Light(delay));
}

// The strings are taken by value so that the coroutine owns them for as long as it runs.
Sequence Leaderboard_Line::Fill(int place, std::string name, std::string score, float delay) {
    const int last = std::max(static_cast<int>(placeImgs.size()) - 1, 0);
    // With four badges, place 1 gives k 0 and place 7 gives k 3, the last. An empty list gives k
    // 0, which the size check below keeps from being used as an index.
    const int k = std::clamp(place - 1, 0, last);
    Debug::LogErrorf("Name {0} Place: {1} Score {2} CurPlace {3}", name, place, score, k);
    for (Node* badge : placeImgs)
        if (badge) badge->SetActive(false);
    if (k < static_cast<int>(placeImgs.size()) && placeImgs[static_cast<size_t>(k)])
        placeImgs[static_cast<size_t>(k)]->SetActive(true);
    // The first three places show their badge only.
    if (placeTmp) placeTmp->SetText(k > 2 ? std::to_string(place) : std::string());
    if (nameTmp) nameTmp->SetText(std::move(name));
    if (scoreTmp) scoreTmp->SetText(std::move(score));
    co_await Wait(delay);
    if (anim) anim->Play("GUI_Item_SuccesfulBuy");
}

Sequence Leaderboard_Line::Light(float delay) {
    co_await Wait(delay);
    if (anim) anim->Play("GUI_Item_SuccesfulBuy");
}

}  // namespace sky
