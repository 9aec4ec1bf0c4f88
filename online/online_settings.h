// The online services' values of the build: the account password every
// installation shares, the leaderboard the kills go to, the game's page
// in the store that the rating prompt opens, and the public key that the
// store's receipts must verify with.
//
// The password is no secret of one player (every installation has it): the
// account name derived from the device is the real credential. Still, no log
// line ever shows it. A build sets its own values with the CMake cache
// variables SKYTURRET_ACCOUNT_PASSWORD (five digits) and
// SKYTURRET_STORE_PAGE_URL (an https address) and SKYTURRET_STORE_PUBLIC_KEY
// (64 hex digits, what `skyturret-server --print-store-public-key` prints for
// the store server the build buys from; empty: nothing can be bought).
#pragma once

#include <string>

#ifndef SKYTURRET_ACCOUNT_PASSWORD
#define SKYTURRET_ACCOUNT_PASSWORD "40715"
#endif
#ifndef SKYTURRET_STORE_PAGE_URL
#define SKYTURRET_STORE_PAGE_URL "https://skyturret.example.com/store"
#endif
#ifndef SKYTURRET_STORE_PUBLIC_KEY
#define SKYTURRET_STORE_PUBLIC_KEY ""
#endif

namespace sky {

struct OnlineSettings {
    std::string accountPassword = SKYTURRET_ACCOUNT_PASSWORD;  // five digits
    std::string leaderboardId = "_varnok";
    std::string storePageUrl = SKYTURRET_STORE_PAGE_URL;      // https
    std::string storePublicKey = SKYTURRET_STORE_PUBLIC_KEY;  // Ed25519, hex
};

}  // namespace sky
