#include "shell/save_notice.h"

#include "meta/localization.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace sky {

SaveNotice* SaveNotice::init = nullptr;

void SaveNotice::Awake() { init = this; }

void SaveNotice::OnDestroy() {
    if (init == this) init = nullptr;
}

void SaveNotice::Update() { Refresh(); }

void SaveNotice::Follow() {
    if (init) init->Refresh();
}

void SaveNotice::Refresh() {
    const PrefsStore* store = PlayerPrefs::Store();
    const PrefsCommitStatus* status = store ? &store->CommitStatus() : nullptr;
    const bool show = status && (status->failed || status->readOnly);
    const std::string& lang = Localization::langCode();
    if (synced && store == shownStore && (!status || status->version == shownVersion) && (!show || lang == shownLang))
        return;
    if (show && text) {
        // An unreadable store is the cause of every refusal that follows, so
        // it is what the player is told while it lasts.
        const char* key = status->readOnly ? "save_unreadable" : "save_failed";
        text->SetText(Localization::getLocalizedString(key) + ": " + status->reason);
    }
    if (banner) banner->SetActive(show);
    synced = true;
    shownStore = store;
    shownVersion = status ? status->version : 0;
    if (show) shownLang = lang;
}

}  // namespace sky
