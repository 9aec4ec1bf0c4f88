// Objects drawn alike (clouds of one texture, effects of one kind) are told
// apart by numbers given in the order they wake, so two runs of the same
// game draw the same pictures wherever their objects lie in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/effects.h"
#include "platform/render_data.h"
#include "platform/world.h"

namespace sky {
namespace {

struct Variations {
    std::vector<std::uint32_t> clouds;
    std::vector<std::uint32_t> effects;
};

// A scene of three clouds and two effects, one of them woken later.
Variations Build(World& world, Node*& late) {
    for (int i = 0; i < 3; ++i) world.Root().CreateChild("cloud").AddComponent<MeshRenderer>();
    world.Root().CreateChild("smoke").AddComponent<ParticleEffect>();
    late = &world.Root().CreateChild("fire");
    late->AddComponent<ParticleEffect>();
    late->SetActive(false);
    world.LoadScene();
    late->SetActive(true);
    Variations v;
    for (const auto& child : world.Root().children()) {
        if (auto* renderer = child->GetComponent<MeshRenderer>()) v.clouds.push_back(renderer->variation);
        if (auto* effect = child->GetComponent<ParticleEffect>()) v.effects.push_back(effect->Variation());
    }
    return v;
}

TEST(DrawVariation, TwoWorldsOfTheSameSceneNumberTheirObjectsAlikeAndEachObjectApart) {
    // Both worlds alive at once: their objects are at different addresses.
    auto first = std::make_unique<World>();
    Node* firstLate = nullptr;
    const Variations a = Build(*first, firstLate);
    auto second = std::make_unique<World>();
    Node* secondLate = nullptr;
    const Variations b = Build(*second, secondLate);
    EXPECT_EQ(a.clouds, b.clouds);
    EXPECT_EQ(a.effects, b.effects);
    // Within a world every object has its own number; the effect woken last
    // has the last one.
    std::vector<std::uint32_t> all = a.clouds;
    all.insert(all.end(), a.effects.begin(), a.effects.end());
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]);
    EXPECT_EQ(a.effects.back(), *std::max_element(all.begin(), all.end()));
    // Hidden and shown again, an object keeps its number.
    firstLate->SetActive(false);
    firstLate->SetActive(true);
    EXPECT_EQ(firstLate->GetComponent<ParticleEffect>()->Variation(), a.effects.back());
    second.reset();
    first.reset();
}

}  // namespace
}  // namespace sky
