// The hangar window: the aircraft's picture and name with the previous and
// next controls, the three totals with their bars, the four equip slots
// with their lines, the filter tabs, the detail line, the inventory list in
// its scroll view, the hidden item widget template and the close control.
// The controls that only run an operation name it in the layout; the tabs
// hand their slot type over when switched on, so they are wired here.
// Present and active at load: the window builds its totals on its first
// frame and hides itself.
#include "platform/ui.h"
#include "progression/aerocraft_window_controller.h"
#include "progression/draggable.h"
#include "progression/drop_zone.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {
namespace {

constexpr int kShowAll = 99;

DropZone* BindZone(LayoutBinder& bind, const std::string& path, DropZone::TypeSlot kind,
                   Item_Controller::SlotType accepts, bool withLine) {
    Node* node = bind.At(path);
    Image* line = withLine ? bind.Get<Image>(path + "/line", "image") : nullptr;
    if (!node) return nullptr;
    auto& zone = node->AddComponent<DropZone>();
    zone.mySlotType = kind;
    zone.myDropSlotType = accepts;
    zone.lineImg = line;
    return &zone;
}

}  // namespace

bool BuildHangar(FlyGUI& /*gui*/, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("hangar.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    const std::string base = "aeroplaneWindow/window/";
    using Slot = Item_Controller::SlotType;
    Node* window = bind.At("aeroplaneWindow");
    Image* picture = bind.Get<Image>(base + "aerocraftImg", "image");
    Label* name = bind.Get<Label>(base + "aerocraftNameTxt", "label");
    Label* power = bind.Get<Label>(base + "powerTmp", "label");
    Label* defence = bind.Get<Label>(base + "defenceTmp", "label");
    Label* accurity = bind.Get<Label>(base + "accurityTmp", "label");
    Slider* powerBar = bind.Get<Slider>(base + "powerSlider", "slider");
    Slider* defenceBar = bind.Get<Slider>(base + "defenceSlider", "slider");
    Slider* accurityBar = bind.Get<Slider>(base + "accuritySlider", "slider");
    Label* info = bind.Get<Label>(base + "itemInfoTmp", "label");
    DropZone* inventory =
        BindZone(bind, base + "inventory/viewport/myInventory", DropZone::TypeSlot::slot, Slot::WEAPON, false);
    DropZone* gun = BindZone(bind, base + "gunSlot", DropZone::TypeSlot::equipSlot, Slot::WEAPON, true);
    DropZone* armor = BindZone(bind, base + "armorSlot", DropZone::TypeSlot::equipSlot, Slot::ARMOR, true);
    DropZone* hp = BindZone(bind, base + "hpSlot", DropZone::TypeSlot::equipSlot, Slot::HITPOINTS, true);
    DropZone* skin = BindZone(bind, base + "skinSlot", DropZone::TypeSlot::equipSlot, Slot::SKIN, true);
    Node* templ = bind.At(base + "baseSlot");
    Image* templFrame = bind.Get<Image>(base + "baseSlot", "image");
    Image* templIcon = bind.Get<Image>(base + "baseSlot/icon", "image");
    const std::pair<const char*, int> tabs[] = {
        {"allBtn", kShowAll}, {"weaponBtn", 0}, {"armorBtn", 1}, {"hpBtn", 2}, {"skinBtn", 3}};
    std::vector<std::pair<Toggle*, int>> toggles;
    for (const auto& [tab, id] : tabs) toggles.emplace_back(bind.Get<Toggle>(base + "tabs/" + tab, "toggle"), id);
    if (!bind.ok()) return false;

    auto& slotTemplate = templ->AddComponent<Draggable>();
    slotTemplate.iconImg = templFrame;
    slotTemplate.icon = templIcon;

    auto& hangar = window->AddComponent<Aerocraft_WindowController>();
    hangar.myItems = content.items;
    hangar.myAerocrafts = content.aircraft;
    hangar.aerocraftImg = picture;
    hangar.aerocraftNameTxt = name;
    hangar.powerTmp = power;
    hangar.defenceTmp = defence;
    hangar.accurityTmp = accurity;
    hangar.powerSlider = powerBar;
    hangar.defenceSlider = defenceBar;
    hangar.accuritySlider = accurityBar;
    hangar.itemInfoTmp = info;
    hangar.myInventory = &inventory->node();
    hangar.gunSlot = gun;
    hangar.armorSlot = armor;
    hangar.hpSlot = hp;
    hangar.skinSlot = skin;
    hangar.baseSlot = &slotTemplate;
    hangar.allBtn = toggles.front().first;
    for (const auto& [toggle, id] : toggles)
        toggle->onValueChanged.AddListener([&hangar, id = id](bool on) {
            if (on) hangar.SortItems(id);
        });
    return true;
}

}  // namespace sky
