// The house ad network's loads over the real HTTP client against a server
// the test scripts: a creative is taken whole, and every reply that is not
// one (no fill, a refusal, no server, a malformed or hostile creative) is a
// load failure with its reason, never an ad the game would show.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend_client.h"
#include "platform/house_ad_network.h"
#include "platform/world.h"
#include "tests/common/scripted_http_server.h"

namespace sky::test {
namespace {

// Sends scripted replies over a local connection into the ad network and judges the outcome by the
// events it raises. `Creative` and `Fields` put the JSON together; `LoadWith` builds a server, a
// world, a client and a network for one load and runs frames until the request has ended. An ad
// that loads is also shown and clicked. What that produced stays in `shown` and `said`, to be read
// after the call.
constexpr const char* kUnit = "deadbeef0000b002";

std::string Creative(const std::string& fields) { return R"({"fill": true, "creative": {)" + fields + "}}"; }
// The arguments are pasted in as raw JSON, quotation marks included, so a case can pass a wrong
// type or slip in another key: the picture argument "7" becomes the number 7.
std::string Fields(const std::string& picture, const std::string& duration, const std::string& id = R"("aero_0")",
                   const std::string& kind = R"("rewarded")") {
    return R"("id": )" + id + R"(, "kind": )" + kind + R"(, "picture": )" + picture +
           R"(, "titleKey": "aero_0", "durationSec": )" + duration;
}

class HouseAdReplies : public ::testing::Test {
protected:
    // Loads one rewarded ad from a server that answers `reply`; the reason
    // of the failure, or "" when the ad loaded.
    std::string LoadWith(const ScriptedReply& reply, int port = 0) {
        // Started even when `port` is given; the base address then points elsewhere and this
        // server gets no request.
        ScriptedHttpServer server([reply](const ScriptedRequest&) { return reply; });
        HttpBackendSettings settings;
        settings.baseUrl = port ? "http://127.0.0.1:" + std::to_string(port) + "/" : server.BaseUrl();
        settings.connectTimeoutSec = 2.0;
        settings.requestTimeoutSec = 5.0;
        // The client is tied to the world's main thread and the network refers to both, so the
        // world is declared first and destroyed after them.
        World world;
        auto client = MakeHttpBackendClient(settings, world.mainThread());
        HouseAdNetwork network(*client, world);
        int loaded = 0;
        std::string failure;
        AdEvents events;
        events.loaded = [&](const std::string&) { ++loaded; };
        // An empty `failure` means that no failure was reported, so a failure without a reason
        // would count as no answer in the check below.
        events.loadFailed = [&](const std::string&, const std::string& reason) { failure = reason; };
        events.displayed = [&] { said.push_back("displayed"); };
        events.revenuePaid = [&](const AdRevenue& r) {
            said.push_back("revenue " + r.adUnitId + " " + std::to_string(r.amount) + " '" + r.currency + "'");
        };
        events.clicked = [&] { said.push_back("clicked"); };
        // Subscribed before the load so that no event can be missed.
        network.Subscribe(AdKind::Rewarded, events);
        network.Load(AdKind::Rewarded, kUnit);
        const auto start = std::chrono::steady_clock::now();
        // The reply comes over a real connection, so the loop waits in real time, 20 seconds at
        // most. Frames have to run meanwhile because the main thread hands the answer on; their
        // length of 0 lets no game time pass.
        while (client->RequestsInFlight() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            world.RunFrame(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(loaded + (failure.empty() ? 0 : 1), 1) << "one answer per load";
        // The readiness the network reports must agree with the event: ready after a load, not
        // ready after a failure.
        EXPECT_EQ(network.IsReady(AdKind::Rewarded, kUnit), loaded == 1);
        if (loaded == 1) {
            network.Show(AdKind::Rewarded, kUnit);
            // Copied, because the network and the ad it points to are gone when this method
            // returns.
            if (const AdOnScreen* ad = network.OnScreen()) shown = *ad;
            network.ClickOnScreen();
        }
        return failure;
    }
    AdOnScreen shown;
    // Not cleared between loads, so a test that checks the exact list loads once.
    std::vector<std::string> said;  // the events after the load, in order
};

TEST_F(HouseAdReplies, ACreativeOfTheKindAskedIsTakenWhole) {
    // The picture is aero_1 while the identifier is aero_0, so a picture derived from the
    // identifier would be noticed.
    EXPECT_EQ(LoadWith({200, Creative(Fields(R"("Pictures/Aircraft/aero_1.png")", "15"))}), "");
    EXPECT_EQ(shown.creativeId, "aero_0");
    EXPECT_EQ(shown.picture, "Pictures/Aircraft/aero_1.png");
    EXPECT_EQ(shown.titleKey, "aero_0");
    EXPECT_EQ(shown.durationSec, 15.0f);
    EXPECT_EQ(shown.adUnitId, kUnit);
    // A house ad earns nothing; a tap on its picture opens nothing.
    EXPECT_EQ(said, (std::vector<std::string>{"displayed", "revenue deadbeef0000b002 0.000000 ''", "clicked"}));
}

TEST_F(HouseAdReplies, NoFillARefusalAndNoServerAreLoadFailuresWithTheirReason) {
    EXPECT_EQ(LoadWith({200, R"({"fill": false})"}), "no fill");
    // The error text in the body becomes the reason, although the status is not 200.
    EXPECT_EQ(LoadWith({503, R"({"error": "Ad load failed"})"}), "Ad load failed");
    // Nothing answers on this port. Only a part of the reason is compared.
    EXPECT_NE(LoadWith({200, ""}, ScriptedHttpServer::UnusedPort()).find("no reply from the server"),
              std::string::npos);
}

TEST_F(HouseAdReplies, AMalformedOrHostileCreativeIsALoadFailureNamingTheField) {
    struct Case {
        std::string body;
        // A piece of text the reason must contain, so that the right check is known to have
        // refused the reply.
        std::string field;
    };
    // A picture that passes, used where another field is to be the cause of the failure.
    const std::string good = R"("Pictures/Maps/map_0.png")";
    // The doubled backslash is JSON's escape for one, so the path itself contains a single
    // backslash. Durations fail when too long (61), zero, negative or fractional (2.5). In the
    // last case the identifier argument also carries an extra key "x", and the reason must still
    // name the kind, which is not the rewarded one asked for.
    const std::vector<Case> cases = {
        {R"({"fill": "yes"})", "fill"},
        {R"({"fill": true})", "creative"},
        {"not json", "reply"},
        {"[]", "the reply"},
        {Creative(Fields(R"("../../../etc/shadow.png")", "5")), "creative.picture"},
        {Creative(Fields(R"("Pictures/../../prefs.png")", "5")), "creative.picture"},
        {Creative(Fields(R"("/etc/passwd.png")", "5")), "creative.picture"},
        {Creative(Fields(R"("Pictures//map_0.png")", "5")), "creative.picture"},
        {Creative(Fields(R"("Pictures\\map_0.png")", "5")), "creative.picture"},
        {Creative(Fields(R"("Pictures/Maps/map_0.txt")", "5")), "creative.picture"},
        {Creative(Fields(R"("Pictures/./map_0.png")", "5")), "creative.picture"},
        {Creative(Fields("7", "5")), "creative.picture"},
        {Creative(Fields(good, "100000")), "creative.durationSec"},
        {Creative(Fields(good, "61")), "creative.durationSec"},
        {Creative(Fields(good, "0")), "creative.durationSec"},
        {Creative(Fields(good, "-5")), "creative.durationSec"},
        {Creative(Fields(good, "2.5")), "creative.durationSec"},
        {Creative(Fields(good, "1e300")), "creative.durationSec"},
        {Creative(Fields(good, "5", R"("a b")")), "creative.id"},
        {Creative(Fields(good, "5", R"("")")), "creative.id"},
        {Creative(Fields(good, "5", R"("aero_0", "x": 1)", R"("interstitial")")), "creative.kind"},
    };
    for (const Case& c : cases) {
        const std::string failure = LoadWith({200, c.body});
        EXPECT_NE(failure.find(c.field), std::string::npos) << c.body << " failed with: " << failure;
    }
}

}  // namespace
}  // namespace sky::test
