#include "platform/ad_network.h"

#include <array>
#include <utility>

namespace sky {
namespace {

// Stands in while no ad network is installed: the game's ad flows run
// (initialise, load, retry) but no ad is ever shown and no reward is paid.
class UnfilledAdNetwork : public AdNetwork {
public:
    void Initialize(const std::string&, const std::string&, std::function<void()> initialized) override {
        if (initialized) initialized();
    }
    void Subscribe(AdKind kind, AdEvents events) override {
        subscribed[Index(kind)] = std::move(events);
        ++generation;
    }
    // Allocates nothing, as the game's retries run inside frames: the handler
    // is moved out while it runs (it may subscribe anew) and put back unless
    // it did.
    void Load(AdKind kind, const std::string& adUnitId) override {
        auto& slot = subscribed[Index(kind)].loadFailed;
        if (!slot) return;
        auto failed = std::move(slot);
        const unsigned long long before = generation;
        failed(adUnitId, noFill);
        if (generation == before) subscribed[Index(kind)].loadFailed = std::move(failed);
    }
    bool IsReady(AdKind, const std::string&) const override { return false; }
    void Show(AdKind, const std::string&) override {}

private:
    static std::size_t Index(AdKind kind) { return kind == AdKind::Interstitial ? 0 : 1; }
    std::array<AdEvents, 2> subscribed;
    unsigned long long generation = 0;
    const std::string noFill = kAdNoFill;
};

UnfilledAdNetwork& Unfilled() {
    static UnfilledAdNetwork network;
    return network;
}

AdNetwork* installed = nullptr;

}  // namespace

const char* AdKindName(AdKind kind) { return kind == AdKind::Interstitial ? "interstitial" : "rewarded"; }

AdNetwork& AdNetwork::Current() { return installed ? *installed : Unfilled(); }
void AdNetwork::SetInstance(AdNetwork* network) { installed = network; }
AdNetwork* AdNetwork::Instance() { return installed; }

}  // namespace sky
