/*
 * ActivateDmg sets the text and colour, then starts one tween that drives both height and alpha
 * and finally returns the node to its pool. The node has to be placed before the call, because the
 * rise starts from its position at that moment.
 */
#include "battle/dmg_controller.h"

#include "battle/markers_palette.h"
#include "battle/world_canvas_controller.h"

#include "platform/animation.h"
#include "platform/number_format.h"
#include "platform/pool.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace sky {

void Dmg_Controller::ActivateDmg(float _dmg, bool _crit) {
    if (myAnim) myAnim->Play();
    const MarkerColors& colors = WorldCanvas_Controller::Colors();
    const glm::vec4 colour = _crit ? colors.damageCritical : colors.damage;
    if (myText) {
        myText->SetText(FormatNumber(_dmg, "0"));
        myText->color = colour;
    }
    // An earlier rise would otherwise keep writing the same position and colour.
    rise.Kill();
    Node& self = node();
    const glm::vec3 start = self.localPosition;
    const float distance = riseUnits;
    Label* text = myText;
    rise = Tweens::To([] { return 0.0f; },
                      [&self, start, distance, text, colour](float t) {
                          // t arrives already eased: at half of lifeSec OutCubic gives 0.875, so
                          // with 60 units the number is 52.5 up and has about 23% of its alpha
                          // left.
                          self.localPosition = start + glm::vec3(0.0f, distance * t, 0.0f);
                          if (text) text->color = glm::vec4(glm::vec3(colour), colour.a * (1.0f - t * t));
                      },
                      1.0f, lifeSec)
               .SetEase(Ease::OutCubic)
               .SetLink(self)
               .OnComplete([&self] {
                   if (self.world() && self.activeSelf()) self.world()->pools().Return(kPoolId, self);
               });
}

// A node switched off in mid-rise must not be moved by the old tween in its next use.
void Dmg_Controller::OnDisable() { rise.Kill(); }

}  // namespace sky
