/*
 * Writes a quest or the empty offer onto a panel's two faces and flips between them. Texts and
 * faces are separate: LoadData and EmptyQUest only write, OpenQuest only turns, so a caller needs
 * both. What was last written is remembered, so that RefreshTexts can write it again in another
 * language.
 */
#include "meta/quest_gui_controller.h"

#include <string>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "meta/localization.h"
#include "platform/ui.h"

namespace sky {
namespace {

// A face turned edge-on: 90 degrees about its local X axis.
glm::quat EdgeOn() { return glm::angleAxis(glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f)); }

// The lambdas hold a bare pointer to the face, so the tween must not outlive it; SetLink ties it
// to that node.
Tween TurnTo(Node& face, const glm::quat& end, float seconds) {
    Node* target = &face;
    return Tweens::ToRotation([target] { return target->localRotation; },
                              [target](const glm::quat& q) { target->localRotation = q; }, end, seconds)
        .SetLink(face);
}

// The enum's number is part of the key: value 2 looks up "quest_2". Renumbering the types would
// mismatch the texts.
std::string DescriptionOf(const Quest& quest) {
    return Localization::getLocalizedString("quest_" + std::to_string(static_cast<int>(quest.myQType)));
}

}  // namespace

void QuestGUI_Controller::LoadData(const Quest& _q) {
    myQuest = _q;
    questShown = true;
    if (description) description->SetText(DescriptionOf(_q));
    if (rewartCount) rewartCount->SetText(std::to_string(_q.reward));
    // Not clamped: a count of 0 is refused when the templates load.
    const float ratio = static_cast<float>(_q.progress) / static_cast<float>(_q.count);
    if (progressBarImg) progressBarImg->SetValueWithoutNotify(ratio);
    if (progressBarTxt) progressBarTxt->SetText(fmt::format("{} / {}", _q.progress, _q.count));
    // Progress 3 of 4 gives 0.75 and a disabled button; 5 of 4 gives 1.25, which counts as
    // complete.
    if (ratio >= 1.0f) Complite();
    else InProgress();
}

void QuestGUI_Controller::Complite() {
    btnKey = "finish";
    if (btnTxt) btnTxt->SetText(Localization::getLocalizedString(btnKey));
    if (myBtn) myBtn->interactable = true;
    TintButton(kCompleteTint);
}

void QuestGUI_Controller::InProgress() {
    btnKey = "inprogress";
    if (btnTxt) btnTxt->SetText(Localization::getLocalizedString(btnKey));
    if (myBtn) myBtn->interactable = false;
    TintButton(kProgressTint);
}

void QuestGUI_Controller::TintButton(const glm::vec4& tint) {
    if (!myBtn) return;
    if (auto* image = myBtn->node().GetComponent<Image>()) image->color = tint;
}

void QuestGUI_Controller::EmptyQUest() {
    emptyShown = true;
    if (closedQuestTxt) closedQuestTxt->SetText(Localization::getLocalizedString("watchandopen"));
}

void QuestGUI_Controller::RefreshTexts() {
    if (questShown && description) description->SetText(DescriptionOf(myQuest));
    if (btnKey && btnTxt) btnTxt->SetText(Localization::getLocalizedString(btnKey));
    if (emptyShown && closedQuestTxt) closedQuestTxt->SetText(Localization::getLocalizedString("watchandopen"));
}

void QuestGUI_Controller::Hide() {
    // A tween still running would turn its face again after the assignment below.
    flip.Kill();
    for (Node* face : panels)
        if (face) face->localRotation = EdgeOn();
}

// Needs both faces, otherwise nothing turns. After Hide the old face is already edge-on, so the
// first half shows no movement and the new face appears in the second.
void QuestGUI_Controller::OpenQuest(bool open) {
    Node* hiding = open ? panels[1] : panels[0];
    Node* showing = open ? panels[0] : panels[1];
    if (!hiding || !showing) return;
    flip.Kill();
    flip = TurnTo(*hiding, EdgeOn(), kFlipSec).OnComplete([this, hiding, showing] {
        hiding->SetActive(false);
        showing->SetActive(true);
        showing->localRotation = EdgeOn();
        // Stored in flip again, so that a later Kill reaches the second half as well.
        flip = TurnTo(*showing, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), kFlipSec);
    });
}

}  // namespace sky
