// Window_Controller: a message window with a header, a body and up to as
// many buttons as it has. LoadInfo fills it: every button first loses its
// listeners and hides; then button i shows caption i and, when tapped, runs
// action i and hides the window. Buttons beyond the captions stay hidden;
// captions beyond the buttons are left out. An action that is empty only
// hides the window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace sky {

class Button;
class Label;

class Window_Controller : public Component {
public:
    Label* headerTxt = nullptr;
    Label* windowTxt = nullptr;
    std::vector<Label*> btnTxt;  // the buttons' captions, by button
    std::vector<Button*> btns;

    void LoadInfo(const std::string& _h, const std::string& _w, const std::vector<std::string>& _b,
                  const std::vector<std::function<void()>>& _a);
    void HideWindow();
};

}  // namespace sky
