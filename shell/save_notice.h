// SaveNotice: the banner that tells the player their progress is not being
// saved.
//
// Shown while the preference store's last commit failed, with the system's
// reason after the colon ("Progress could not be saved: No space left on
// device"), and while the store file could not be read at launch, so that the
// game runs on new records and saves nothing over that file. The next commit
// that succeeds hides it. The changes stay in memory and every later save
// tries the commit again, so the banner is the player's only sign that
// closing the game now would lose them.
//
// It follows the store's commit status every frame, and at once when a save
// tells it (Follow); it writes its text only when the status or the interface
// language changed, so a frame with nothing new allocates nothing.
//
// The component sits on an always-active node (the canvas) so that it keeps
// following while the banner is hidden; `banner` is the node it shows and
// hides, `text` the banner's label. Published as `init` when it wakes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/scene.h"

namespace sky {

class Label;
class PrefsStore;

class SaveNotice : public Component {
public:
    static SaveNotice* init;

    Node* banner = nullptr;
    Label* text = nullptr;

    // Shows, hides or rewrites the banner to match the store now.
    void Refresh();
    // Refresh of the published notice, if there is one (after a save).
    static void Follow();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool synced = false;  // the banner matches shownStore's status of shownVersion in shownLang
    const PrefsStore* shownStore = nullptr;
    std::uint64_t shownVersion = 0;
    std::string shownLang;
};

}  // namespace sky
