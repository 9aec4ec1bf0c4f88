/*
 * Sets the failure banner's text and shows or hides it, skipping whichever pointer is null.
 */
#include "scene/layout_notice.h"

#include "platform/ui.h"

namespace sky {

void LayoutNotice::ShowFailure(const std::string& message) {
    if (text) text->SetText("Layouts not reloaded: " + message);
    if (banner) banner->SetActive(true);
}

void LayoutNotice::Hide() {
    if (banner) banner->SetActive(false);
}

}  // namespace sky
