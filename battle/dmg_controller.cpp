#include "battle/dmg_controller.h"

#include "platform/number_format.h"
#include "platform/pool.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace sky {

void Dmg_Controller::ActivateDmg(float _dmg, bool _crit) {
    if (label) {
        label->SetText(FormatNumber(_dmg, "0"));
        label->color = _crit ? glm::vec4(1, 0, 0, 1) : glm::vec4(1, 1, 1, 1);
    }
    rise.Kill();
    Node& self = node();
    const glm::vec3 start = self.localPosition;
    const float distance = riseUnits;
    Label* text = label;
    const glm::vec4 baseColor = label ? label->color : glm::vec4(1);
    rise = Tweens::To([] { return 0.0f; },
                      [&self, start, distance, text, baseColor](float t) {
                          self.localPosition = start + glm::vec3(0.0f, distance * t, 0.0f);
                          if (text) text->color = glm::vec4(glm::vec3(baseColor), baseColor.a * (1.0f - t * t));
                      },
                      1.0f, lifeSec)
               .SetEase(Ease::OutCubic)
               .SetLink(self)
               .OnComplete([&self] {
                   if (self.world()) self.world()->pools().Return(kPoolId, self);
               });
}

void Dmg_Controller::OnDisable() { rise.Kill(); }

}  // namespace sky
