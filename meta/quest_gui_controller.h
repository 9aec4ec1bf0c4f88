// QuestGUI_Controller: one quest slot's panel in the quest window. It has two
// faces: the open face shows the quest (description, reward, progress bar,
// finish button), the closed face the empty slot with its offer of a
// rewarded video that opens a new quest.
//
// Faces (panels[0] open, panels[1] closed) and the flip between them:
//
//   state        | shown face | entered by
//   -------------+------------+--------------------------------------------
//   hidden       | none       | Hide: both faces at 90 deg about X, at once
//   flipping out | old face   | OpenQuest: old face 0 -> 90 deg in kFlipSec
//   flipping in  | new face   | the old face's tween ends: old face off, new
//                |            | face on, 90 -> 0 deg in kFlipSec
//
// A new OpenQuest while a flip runs ends the running one where it is, so two
// flips never turn the same face at once.
#pragma once

#include <array>

#include "meta/localization_labels.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "shell/records.h"

namespace sky {

class Button;
class Image;
class Label;
class Slider;

class QuestGUI_Controller : public Component, public LocalizedTexts {
public:
    static constexpr float kFlipSec = 0.1f;  // each half of the flip

    std::array<Node*, 2> panels{};  // 0 the open face, 1 the closed face
    Label* description = nullptr;
    Label* rewartCount = nullptr;
    Label* btnTxt = nullptr;
    Label* progressBarTxt = nullptr;
    Label* closedQuestTxt = nullptr;
    Slider* progressBarImg = nullptr;  // 0 to 1
    Button* myBtn = nullptr;           // the finish button
    Image* icon = nullptr;             // the designer's picture
    Quest myQuest;                     // the quest last shown

    static constexpr glm::vec4 kCompleteTint{0.0f, 1.0f, 0.0f, 1.0f};
    static constexpr glm::vec4 kProgressTint{0.5f, 0.5f, 0.5f, 1.0f};

    void LoadData(const Quest& _q);
    void InProgress();
    void Complite();
    void EmptyQUest();
    void Hide();
    // Flips to the open face (true) or to the closed face (false).
    void OpenQuest(bool open);
    // The description, the button and the empty face's offer, as last
    // written, in the current language.
    void RefreshTexts() override;

private:
    void TintButton(const glm::vec4& tint);
    Tween flip;
    bool questShown = false;       // LoadData has written the open face
    const char* btnKey = nullptr;  // the key btnTxt shows; null before the first
    bool emptyShown = false;       // EmptyQUest has written the closed face
};

}  // namespace sky
