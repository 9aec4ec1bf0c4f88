// The leaderboard window: the own line, the ten top lines, the loading
// indicator and the close control (named in the layout). The menu's
// leaderboard control opens it on every tap: the control is a toggle, turned
// back off at once, so each tap is an opening.
#include "online/leaderboard.h"
#include "online/leaderboard_line.h"
#include "platform/animation.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {
namespace {

constexpr int kTopLines = 10;
constexpr int kBadges = 4;

Leaderboard_Line* BindLine(LayoutBinder& bind, const std::string& path) {
    Node* node = bind.At(path);
    Label* place = bind.Get<Label>(path + "/placeTmp", "label");
    Label* name = bind.Get<Label>(path + "/nameTmp", "label");
    Label* score = bind.Get<Label>(path + "/scoreTmp", "label");
    Animation* animation = bind.Get<Animation>(path, "animation");
    std::vector<Node*> badges;
    for (int k = 0; k < kBadges; ++k) badges.push_back(bind.At(path + "/place" + std::to_string(k)));
    if (!node || !place || !name || !score || !animation) return nullptr;
    auto& line = node->AddComponent<Leaderboard_Line>();
    line.placeImgs = std::move(badges);
    line.placeTmp = place;
    line.nameTmp = name;
    line.scoreTmp = score;
    line.anim = animation;
    return &line;
}

}  // namespace

bool BuildLeaderboard(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("leaderboard.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    Node* window = bind.At("leaderboard");
    Node* loading = bind.At("leaderboard/window/loadingOBj");
    Leaderboard_Line* own = BindLine(bind, "leaderboard/window/curPlayer");
    std::vector<Leaderboard_Line*> lines;
    for (int i = 0; i < kTopLines; ++i)
        lines.push_back(BindLine(bind, "leaderboard/window/players" + std::to_string(i)));
    if (!bind.ok()) return false;
    auto& board = window->AddComponent<Leaderboard>();
    board.loadingOBj = loading;
    board.curPlayer = own;
    board.players = std::move(lines);
    if (Toggle* control = gui.lbButton)
        control->onValueChanged.AddListener([control](bool on) {
            if (!on) return;
            control->SetIsOnWithoutNotify(false);
            if (Leaderboard::init) Leaderboard::init->Activate(true);
        });
    return true;
}

}  // namespace sky
