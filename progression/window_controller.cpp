/*
 * Fills a reusable message window with texts and actions. The buttons are reset before the new
 * captions go in, so nothing of an earlier message remains on them.
 */
#include "progression/window_controller.h"

#include "platform/ui.h"

namespace sky {

void Window_Controller::LoadInfo(const std::string& _h, const std::string& _w, const std::vector<std::string>& _b,
                                 const std::vector<std::function<void()>>& _a) {
    for (Button* button : btns) {
        if (!button) continue;
        // Without this, a tap would also run the action of the previous message.
        button->onClick.RemoveAllListeners();
        button->node().SetActive(false);
    }
    if (headerTxt) headerTxt->SetText(_h);
    if (windowTxt) windowTxt->SetText(_w);
    for (size_t i = 0; i < _b.size() && i < btns.size(); ++i) {
        Button* button = btns[i];
        if (!button) continue;
        button->node().SetActive(true);
        if (i < btnTxt.size() && btnTxt[i]) btnTxt[i]->SetText(_b[i]);
        // Copied into the listener, because the caller's list may be gone by the time of the tap.
        std::function<void()> action = i < _a.size() ? _a[i] : std::function<void()>();
        button->onClick.AddListener([this, action = std::move(action)] {
            if (action) action();
            HideWindow();
        });
    }
}

void Window_Controller::HideWindow() { node().SetActive(false); }

}  // namespace sky
