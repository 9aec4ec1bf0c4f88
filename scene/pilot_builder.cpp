// The pilot window: the avatar being chosen with its paging and choosing
// controls, level, experience bar and line, the free points line, one line,
// add control and animation player per skill, the nickname with its input
// and submit control, and the close control. The controls that only run an
// operation name it in the layout; the nickname's submit control hands the
// input's text over, so it is wired here. Beside it the small avatar pager,
// hidden at load.
#include "platform/animation.h"
#include "progression/create_pilot_controller.h"
#include "progression/player_setup_conroller.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {

bool BuildPilot(FlyGUI& /*gui*/, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("pilot.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    const std::string base = "pilotWindow/window/";
    Node* window = bind.At("pilotWindow");
    Image* avatar = bind.Get<Image>(base + "playerLevelImg", "image");
    Slider* bar = bind.Get<Slider>(base + "playerExpirienceImg", "slider");
    Label* level = bind.Get<Label>(base + "playerLevelTmp", "label");
    Label* points = bind.Get<Label>(base + "playerInformationTmp", "label");
    Label* experience = bind.Get<Label>(base + "playerExpirienceTmp", "label");
    Label* name = bind.Get<Label>(base + "playerNameTmp", "label");
    TextInput* input = bind.Get<TextInput>(base + "tmpInput", "text input");
    Button* submit = bind.Get<Button>(base + "nameBtn", "button");
    std::vector<Label*> skillTexts;
    std::vector<Node*> addBtns;
    std::vector<Animation*> anims;
    for (int i = 0; i < kSkillCount; ++i) {
        const std::string row = base + "skill" + std::to_string(i);
        anims.push_back(bind.Get<Animation>(row, "animation"));
        skillTexts.push_back(bind.Get<Label>(row + "/skillText", "label"));
        addBtns.push_back(bind.At(row + "/addBtn"));
    }
    Node* pager = bind.At("createPilot");
    Image* pagerImage = bind.Get<Image>("createPilot/window/avatarImg", "image");
    Button* pagerPrevious = bind.Get<Button>("createPilot/window/prevBtn", "button");
    Button* pagerNext = bind.Get<Button>("createPilot/window/nextBtn", "button");
    if (!bind.ok()) return false;

    auto& pilot = window->AddComponent<Player_SetupConroller>();
    pilot.playerLevelImg = avatar;
    pilot.playerExpirienceImg = bar;
    pilot.playerLevelTmp = level;
    pilot.playerInformationTmp = points;
    pilot.playerExpirienceTmp = experience;
    pilot.playerNameTmp = name;
    pilot.tmpInput = input;
    pilot.skillTexts = std::move(skillTexts);
    pilot.addBtns = std::move(addBtns);
    pilot.myAnims = std::move(anims);
    submit->onClick.AddListener([&pilot, input] { pilot.UpdateName(input->Text()); });

    // Hidden at load, so it wakes (and exposes its operation) only once
    // shown: its controls are wired here rather than named in the layout.
    auto& avatars = pager->AddComponent<CreatePilot_Controller>();
    avatars.avatarImg = pagerImage;
    pagerPrevious->onClick.AddListener([&avatars] { avatars.ChangeAvatar(false); });
    pagerNext->onClick.AddListener([&avatars] { avatars.ChangeAvatar(true); });
    return true;
}

}  // namespace sky
