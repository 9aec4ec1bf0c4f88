// The two label components that fill labels from localization keys.
#include <gtest/gtest.h>

#include "meta/localization.h"
#include "meta/localization_labels.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace sky {
namespace {

constexpr float kStep = 1.0f / 60.0f;

// The language code is set before the table because setting a code drops the cached tables. Both
// components get their label and key before LoadScene, so they are complete when the first frame
// runs. Localization is static, hence the Reset at both ends.
struct Fixture {
    World world;
    Label* rich;
    Localization_Tmp* richKey;
    Node* plainNode;
    Label* plain;
    Fixture() {
        Localization::Reset();
        Localization::setLanguageCode("en");
        Localization::setFile("Default", "\"play\" = \"Play\"\n\"menu\" = \"Menu\"");
        Node& a = world.Root().CreateChild("a");
        rich = &a.AddComponent<Label>();
        richKey = &a.AddComponent<Localization_Tmp>();
        richKey->t = rich;
        richKey->key = "play";
        plainNode = &world.Root().CreateChild("b");
        plain = &plainNode->AddComponent<Label>();
        auto& translate = plainNode->AddComponent<Translate_Text>();
        translate.text = plain;
        translate.nameT = "menu";
        world.LoadScene();
    }
    ~Fixture() { Localization::Reset(); }
};

TEST(LocalizationLabels, ARichLabelFillsAFifthOfASecondAfterItsFirstFrame) {
    Fixture f;
    f.world.RunFrame(kStep);  // first frame: the refresh is scheduled
    EXPECT_EQ(f.rich->Text(), "");
    // Counted from the first frame, about 0.083 s have passed here and the label is still empty.
    // The next frame brings it to 0.1 s, when the text is written.
    f.world.Advance(0.1 - kStep);
    EXPECT_EQ(f.rich->Text(), "");
    f.world.RunFrame(kStep);
    EXPECT_EQ(f.rich->Text(), "Play");
}

TEST(LocalizationLabels, LabelsFollowALanguageChangeOnlyWhenRefreshedOrShownAgain) {
    Fixture f;
    f.world.Advance(0.5);
    EXPECT_EQ(f.plain->Text(), "Menu");
    Localization::setLanguageCode("es");
    Localization::setFile("Default", "\"play\" = \"Jugar\"\n\"menu\" = \"Menú\"");
    f.world.Advance(0.5);
    EXPECT_EQ(f.rich->Text(), "Play") << "no label follows a change by itself";
    EXPECT_EQ(f.plain->Text(), "Menu");

    // Without the immediate flag the call only schedules the rewrite, so the old text is still
    // there on the next line and goes a tenth of a second later.
    Localization_Tmp::RefreshActive(&f.world, /*immediately=*/false);
    EXPECT_EQ(f.rich->Text(), "Play");
    f.world.Advance(0.1);
    EXPECT_EQ(f.rich->Text(), "Jugar");

    // Translate_Text reads its key again when its node becomes active, with no frame needed in
    // between. The refresh above is not what changes this label.
    f.plainNode->SetActive(false);
    f.plainNode->SetActive(true);
    EXPECT_EQ(f.plain->Text(), "Menú");
}

TEST(LocalizationLabels, AHiddenLabelKeepsItsTextUntilItIsShownAndThenTakesTheNewLanguage) {
    Fixture f;
    f.world.Advance(0.5);
    f.richKey->node().SetActive(false);
    Localization::setFile("Default", "\"play\" = \"Go\"");
    Localization_Tmp::RefreshActive(&f.world, /*immediately=*/true);
    f.world.Advance(0.5);
    EXPECT_EQ(f.rich->Text(), "Play") << "nothing is written while it is hidden";
    f.richKey->node().SetActive(true);
    EXPECT_EQ(f.rich->Text(), "Go") << "a window opened after a switch shows one language";
    f.richKey->node().SetActive(false);
    // The table says "Go", so this hand-written "Play" serves as a marker: it survives the next
    // showing only if the component leaves the label alone.
    f.rich->SetText("Play");
    f.richKey->node().SetActive(true);
    EXPECT_EQ(f.rich->Text(), "Play") << "only the first showing after a switch rewrites it";
}

// A component that writes its own text from a key, counting its rewrites.
class KeyWriter : public Component, public LocalizedTexts {
public:
    Label* label = nullptr;
    int rewrites = 0;
    // Called by RefreshActive even when the node is inactive, unlike a Localization_Tmp, which
    // waits until it is shown. The counter reveals a missing or doubled call that the text alone
    // would hide.
    void RefreshTexts() override {
        ++rewrites;
        label->SetText(Localization::getLocalizedString("menu"));
    }
};

TEST(LocalizationLabels, ARefreshRewritesCodeSetTextsOnHiddenObjectsAtTheMomentOfTheLabels) {
    Fixture f;
    Node& window = f.world.Root().CreateChild("window");
    auto& label = window.AddComponent<Label>();
    auto& writer = window.AddComponent<KeyWriter>();
    writer.label = &label;
    f.world.Advance(0.5);
    window.SetActive(false);
    Localization::setFile("Default", "\"play\" = \"Jugar\"\n\"menu\" = \"Menú\"");

    EXPECT_EQ(Localization_Tmp::RefreshActive(&f.world, /*immediately=*/false), 2) << "one active label, one writer";
    // The two steps add up to 0.11 s and so stand on either side of the tenth of a second.
    f.world.Advance(0.05);
    EXPECT_EQ(writer.rewrites, 0);
    f.world.Advance(0.06);
    EXPECT_EQ(writer.rewrites, 1);
    EXPECT_EQ(label.Text(), "Menú") << "hidden, and still rewritten";
    EXPECT_EQ(f.rich->Text(), "Jugar") << "the active label with it";

    // The immediate form rewrites within the call, so the count rises from 1 to 2 without a frame.
    Localization_Tmp::RefreshActive(&f.world, /*immediately=*/true);
    EXPECT_EQ(writer.rewrites, 2);
}

}  // namespace
}  // namespace sky
