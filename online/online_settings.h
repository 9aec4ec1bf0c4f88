// The online services' values of the build: the account password every
// installation shares, the leaderboard the kills go to, and the game's page
// in the store that the rating prompt opens.
//
// The password is no secret of one player (every installation has it): the
// account name derived from the device is the real credential. Still, no log
// line ever shows it. A build sets its own values with the CMake cache
// variables SKYTURRET_ACCOUNT_PASSWORD (five digits) and
// SKYTURRET_STORE_PAGE_URL (an https address).
#pragma once

#include <string>

#ifndef SKYTURRET_ACCOUNT_PASSWORD
#define SKYTURRET_ACCOUNT_PASSWORD "40715"
#endif
#ifndef SKYTURRET_STORE_PAGE_URL
#define SKYTURRET_STORE_PAGE_URL "https://skyturret.example.com/store"
#endif

namespace sky {

struct OnlineSettings {
    std::string accountPassword = SKYTURRET_ACCOUNT_PASSWORD;  // five digits
    std::string leaderboardId = "_varnok";
    std::string storePageUrl = SKYTURRET_STORE_PAGE_URL;  // https
};

}  // namespace sky
