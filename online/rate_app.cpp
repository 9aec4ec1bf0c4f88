#include "online/rate_app.h"

#include "platform/prefs.h"

namespace sky {

void RateApp::RateInPlayMarket() {
    ++requests;
    PlayerPrefs::SetInt("RateUs", 2);
}

}  // namespace sky
