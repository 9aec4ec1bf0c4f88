// Named operations: each is named once where its component exposes it, and
// its arguments come from words of text whatever their types: points as
// three numbers, one of several overloads by its signature, pictures
// answered by their path.
#include "platform/operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/picture.h"
#include "platform/world.h"

namespace sky {
namespace {

class Marker : public Component {
public:
    std::vector<std::string> calls;
    Picture badge{"Pictures/UI/badge.png", 8, 8};

    void Place(const glm::vec3& at, float size) {
        calls.push_back("Place " + std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(at.z) +
                        " " + std::to_string(size));
    }
    static std::string Describe(double value) { return "a number " + std::to_string(static_cast<int>(value)); }
    static std::string Describe(const std::string& text) { return "a text " + text; }
    const Picture* Badge(int id) const { return id == 0 ? &badge : nullptr; }

    void ExposeAll() {
        SKY_EXPOSE(Marker, Place);
        SKY_EXPOSE_AS(Marker, Describe, std::string(double));
        SKY_EXPOSE(Marker, Badge);
    }
};

TEST(Operations, TakeTheirArgumentsAsWordsWhateverTheirTypes) {
    World world;
    Node& node = world.Root().CreateChild("marker");
    Marker& marker = node.AddComponent<Marker>();
    marker.ExposeAll();
    OperationRegistry& registry = world.operations();

    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool ok;
        Json result;
    };
    const Case cases[] = {
        {"Marker.Place", {"1", "2", "3", "4"}, true, nullptr},
        {"Marker.Place", {"1", "2", "3"}, false, nullptr},         // a point is three words, and a size follows
        {"Marker.Place", {"1", "2", "nan", "4"}, false, nullptr},  // no NaN in a point
        {"Marker.Describe", {"12"}, true, "a number 12"},          // the overload of the signature named
        {"Marker.Describe", {"twelve"}, false, nullptr},
        {"Marker.Badge", {"0"}, true, "Pictures/UI/badge.png"},  // a picture answers with its path
        {"Marker.Badge", {"1"}, true, ""},                       // and no picture with nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.args.size()) + " words");
        Json result;
        std::string error;
        EXPECT_EQ(registry.Call(c.name, c.args, result, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(result, c.result);
        } else {
            EXPECT_NE(error.find(c.name), std::string::npos) << "the error names the operation: " << error;
        }
    }
    EXPECT_EQ(marker.calls, std::vector<std::string>{"Place 1.000000 2.000000 3.000000 4.000000"});
}

}  // namespace
}  // namespace sky
