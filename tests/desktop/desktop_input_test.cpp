// The desktop's mouse, touch, keyboard and gamepad, fed as synthesised SDL
// events to the input mapper on the real game (no window): what reaches the
// game's controls and what the game then does.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_controls.h"
#include "platform/sdl/input.h"
#include "platform/touch_controls.h"
#include "platform/ui_input.h"
#include "tests/common/battle_fixture.h"
#include "tests/common/scripted_ad_network.h"

namespace sky::test {
namespace {

// Hand-built, zeroed SDL events stand in for the devices: the helpers fill in the fields a test
// sets, and no window or pad is opened. Feed hands a batch of them to DesktopInput::Handle, then
// alternates the mapper's Update with a game frame, and the tests read the outcome from the
// player, the sticks and the current screen. Window positions count y downwards while the world
// counts it upwards, so a spot at y 200 in the window is y 520 in the world. A test starts the
// game first, then calls MakeInput, and only then feeds events.
SDL_Event MouseButton(bool down, Uint8 button, int xPt, int yPt) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.x = xPt;
    event.button.y = yPt;
    return event;
}

// Position and movement are set separately, as SDL reports them. SDL's y grows downwards, so a
// yrel of -2 is a movement up.
SDL_Event MouseMotion(int xPt, int yPt, int xrel, int yrel) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = xPt;
    event.motion.y = yPt;
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    return event;
}

// The key's label as a US layout gives it (SDL's own key map needs its
// video subsystem, which these tests do without).
SDL_Keycode UsLabel(SDL_Scancode scancode) {
    // Scancodes and key labels both run from A to Z without gaps, so the offset carries over:
    // SDL_SCANCODE_D lies 3 past A and gives 'a' + 3, which is 'd'.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return SDLK_a + (scancode - SDL_SCANCODE_A);
    switch (scancode) {
        case SDL_SCANCODE_ESCAPE: return SDLK_ESCAPE;
        case SDL_SCANCODE_SPACE: return SDLK_SPACE;
        case SDL_SCANCODE_BACKSPACE: return SDLK_BACKSPACE;
        case SDL_SCANCODE_RETURN: return SDLK_RETURN;
        // Right for keys that have no character, such as the arrows and Ctrl. A digit or a
        // punctuation key would need its own case above to get its character as the label.
        default: return SDL_SCANCODE_TO_KEYCODE(scancode);
    }
}

// Fills in both the physical key and its label, so the event is consistent whichever of the two is
// looked at.
SDL_Event Key(bool down, SDL_Scancode scancode, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = UsLabel(scancode);
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

// Touch positions and movements are fractions of the window, not points: a dx of 0.05 in a window
// 1280 points wide is 64 points. The tests divide by 1280 and 720 for that reason.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y, float dx = 0.0f, float dy = 0.0f) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    event.tfinger.dx = dx;
    event.tfinger.dy = dy;
    return event;
}

// Takes -1 to 1. Scaling by 32767 keeps both ends within Sint16, and the cast drops the fraction:
// 0.9 becomes 29490. The device id matches the one in PadButton, so both kinds of event come from
// the same pad.
SDL_Event PadAxis(SDL_GameControllerAxis axis, float value) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = 7;
    event.caxis.axis = static_cast<Uint8>(axis);
    event.caxis.value = static_cast<Sint16>(value * 32767.0f);
    return event;
}

// Makes a press without a matching release, so a test using it must not depend on the button
// coming up again.
SDL_Event PadButton(SDL_GameControllerButton button) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.which = 7;
    event.cbutton.button = static_cast<Uint8>(button);
    return event;
}

class DesktopInputTest : public BattleFixture {
protected:
    // The mapper as the window's loop runs it: events, Update, a frame.
    void MakeInput(glm::ivec2 windowPt = {1280, 720}) {
        // Reads game() and world() at this moment, so the battle or menu has to be started before;
        // tests that start a new battle in a loop call MakeInput again after each start.
        controls = std::make_unique<DesktopControls>(game());
        input = std::make_unique<DesktopInput>(world(), *controls);
        // Records the request instead of switching SDL's text input, which lets a test see when
        // the mapper asks for it.
        input->SetTextInputSwitch([this](bool on) { textInput = on; });
        viewPt = windowPt;
        // The window size varies but the drawable stays at 1280x720 pixels, so a window of 640x360
        // points has two pixels to the point.
        input->SetViewport(windowPt, {1280, 720});
    }
    // The whole batch is handled before the first Update. A press and its release in one call
    // therefore both arrive within a single frame, while events that need frames between them go
    // in separate calls.
    void Feed(const std::vector<SDL_Event>& events, int frames = 1) {
        for (const SDL_Event& event : events) input->Handle(event);
        for (int i = 0; i < frames; ++i) {
            input->Update();
            Frame();
        }
    }
    // The centre of a control in the window's points, as a window system
    // reports a click on it.
    glm::ivec2 CentrePt(const std::string& name) {
        // Asks for the rectangles with the same window and drawable sizes MakeInput gave the
        // mapper; with another pair the click would land elsewhere.
        const Json rects = ControlRects(world(), viewPt, {1280, 720});
        EXPECT_TRUE(rects.contains(name)) << name;
        const Json& r = rects[name];
        return {r["x"].get<int>() + r["w"].get<int>() / 2, r["y"].get<int>() + r["h"].get<int>() / 2};
    }
    bool Paused() { return Visible("Canvas/gameMenu/pausePanel"); }
    float Shots() { return player().shootCount; }
    // A rotation that has once taken in a NaN keeps it through every later multiplication, so
    // looking at the end of a test also catches a bad value from an earlier frame.
    bool TurretIsFinite() {
        for (Node* node : {player().gun, player().weaponTr, player().weaponMo}) {
            if (!node) continue;
            const glm::quat q = node->localRotation;
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) return false;
        }
        return true;
    }

    std::unique_ptr<DesktopControls> controls;
    // Declared after controls, which it is built on, so that it is destroyed first.
    std::unique_ptr<DesktopInput> input;
    // Empty until the mapper first calls the switch, which is not the same as having been told
    // false.
    std::optional<bool> textInput;
    glm::ivec2 viewPt{1280, 720};
};

TEST_F(DesktopInputTest, HoldingTheMouseOnTheFireControlFiresUntilReleasedAtAnyPixelDensity) {
    // One and two pixels to the point.
    for (glm::ivec2 windowPt : {glm::ivec2(1280, 720), glm::ivec2(640, 360)}) {
        SCOPED_TRACE(windowPt.x);
        StartBattle();
        MakeInput(windowPt);
        Advance(1.0);
        // In the smaller window this centre has half the coordinates, so a mapper that took points
        // for pixels would miss the button.
        const glm::ivec2 fire = CentrePt("fireBtn");
        const float before = Shots();
        Feed({MouseButton(true, SDL_BUTTON_LEFT, fire.x, fire.y)}, 60);
        EXPECT_TRUE(player().shooting);
        EXPECT_GT(Shots(), before);
        Feed({MouseButton(false, SDL_BUTTON_LEFT, fire.x, fire.y)}, 2);
        EXPECT_FALSE(player().shooting);
        const float after = Shots();
        // Half a minute of frames is not needed: 30 more with nothing fed show that the count
        // stands still once the button is up.
        Feed({}, 30);
        EXPECT_EQ(Shots(), after);
    }
}

TEST_F(DesktopInputTest, SpaceAndLeftControlHoldFireTogetherAndLetGoWhenBothAreUp) {
    StartBattle();
    MakeInput();
    Advance(1.0);
    Feed({Key(true, SDL_SCANCODE_SPACE), Key(true, SDL_SCANCODE_LCTRL)}, 10);
    EXPECT_TRUE(player().shooting);
    // One key goes up while the other sends a repeat. The repeat must not count as a release, and
    // the release of Space must not end a fire that Ctrl still holds.
    Feed({Key(false, SDL_SCANCODE_SPACE), Key(true, SDL_SCANCODE_LCTRL, /*repeat=*/true)}, 10);
    EXPECT_TRUE(player().shooting) << "Ctrl is still held";
    Feed({Key(false, SDL_SCANCODE_LCTRL)}, 2);
    EXPECT_FALSE(player().shooting);
}

TEST_F(DesktopInputTest, AimKeysSetBothAimingControlsWhileHeldAndHandThemBackAfter) {
    StartBattle();
    MakeInput();
    // The keys write to both controls, so both are checked for each case.
    TouchStick* sticks[] = {gui().myJoistic, gui().myTouchPad};
    struct Case {
        std::vector<SDL_Scancode> keys;
        glm::vec2 axes;
    };
    // Keys for the same direction do not add up: S and Down give -1, not -2. Opposite keys cancel
    // to 0, and a diagonal stays at (1, 1) without being scaled to length 1.
    const Case cases[] = {
        {{SDL_SCANCODE_D}, {1.0f, 0.0f}},
        {{SDL_SCANCODE_LEFT}, {-1.0f, 0.0f}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_RIGHT}, {1.0f, 1.0f}},
        {{SDL_SCANCODE_S, SDL_SCANCODE_DOWN}, {0.0f, -1.0f}},
        {{SDL_SCANCODE_A, SDL_SCANCODE_D}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        std::vector<SDL_Event> down;
        std::vector<SDL_Event> up;
        for (SDL_Scancode key : c.keys) {
            down.push_back(Key(true, key));
            up.push_back(Key(false, key));
        }
        Feed(down);
        for (TouchStick* stick : sticks) {
            EXPECT_EQ(stick->Axes(), c.axes) << SDL_GetScancodeName(c.keys.front());
        }
        // One frame after the release both sticks must be back at zero, which also gives the next
        // case a clean start.
        Feed(up);
        for (TouchStick* stick : sticks) EXPECT_EQ(stick->Axes(), glm::vec2(0.0f));
    }
    // With no key held the keyboard stays out of the way of whoever else
    // sets the axes (the bot).
    gui().myJoistic->SetInput({0.25f, -0.5f});
    // Writing zeros in an idle frame would wipe the values set above; three frames give that a
    // chance to show.
    Feed({}, 3);
    EXPECT_EQ(gui().myJoistic->Axes(), glm::vec2(0.25f, -0.5f));
}

TEST_F(DesktopInputTest, EscapePausesAndResumesTheBattleAndDoesNothingInTheMainMenu) {
    Boot();
    MakeInput();
    // The first Escape falls in the main menu, where no pause may open and the screen may not
    // change.
    Feed({Key(true, SDL_SCANCODE_ESCAPE), Key(false, SDL_SCANCODE_ESCAPE)}, 5);
    EXPECT_EQ(game().Screen(), "mainMenu");
    EXPECT_TRUE(Visible("Canvas/mainMenu"));

    // The battle is started from the menu with the mapper already made, so the same mapper has to
    // serve both screens.
    TapAt("Canvas/mainMenu/gameBtn");
    ASSERT_EQ(game().Screen(), "battle");
    Feed({}, 5);
    Feed({Key(true, SDL_SCANCODE_ESCAPE), Key(false, SDL_SCANCODE_ESCAPE)}, 5);
    EXPECT_TRUE(Paused());
    // Read after five paused frames; a later value above it shows that the battle is running
    // again.
    const double pausedAt = game().State()["timeSec"].get<double>();
    // Escape was already released, so the mapper cannot tell this from a new press by what it
    // holds: it has to go by the event's repeat flag.
    Feed({Key(true, SDL_SCANCODE_ESCAPE, /*repeat=*/true)}, 5);
    EXPECT_TRUE(Paused()) << "a key repeat is not a second press";
    // P closes the pause that Escape opened, so the two keys work the same switch.
    Feed({Key(false, SDL_SCANCODE_ESCAPE), Key(true, SDL_SCANCODE_P), Key(false, SDL_SCANCODE_P)}, 5);
    EXPECT_FALSE(Paused());
    EXPECT_GT(game().State()["timeSec"].get<double>(), pausedAt);
}

TEST_F(DesktopInputTest, EscapeOutsideBattleTapsTheTopmostShownWayOutOfAWindow) {
    Boot();
    MakeInput();
    std::vector<std::string> clicked;
    // Puts a canvas of its own sorting order directly under the root, so the order in which Escape
    // picks a window can be set apart from the order in the tree.
    auto canvas = [&](const std::string& name, int order) -> Node& {
        Node& node = world().Root().CreateChild(name);
        node.AddComponent<RectTransform>();
        node.AddComponent<Canvas>().sortingOrder = order;
        return node;
    };
    auto button = [&](Node& parent, const std::string& name, const std::string& label) -> Button& {
        Node& node = parent.CreateChild(name);
        node.AddComponent<RectTransform>();
        auto& b = node.AddComponent<Button>();
        // The label is copied into the listener because the listener outlives this call; the list
        // is shared by reference and collects the clicks in order.
        b.onClick.AddListener([&clicked, label] { clicked.push_back(label); });
        return b;
    };
    // The expected order follows from sorting order and state: 20 is passed over because its
    // button is not interactable, then comes 10, then the game's own canvas, then -5.
    Node& overlay = canvas("overlay", 10);
    button(overlay, "closeBtn", "overlay");
    // Inactive on an active canvas, so it must not be chosen although its name is that of a way
    // out.
    button(overlay, "exitBtn", "hidden").node().SetActive(false);
    button(canvas("locked", 20), "closeBtn", "locked").interactable = false;
    Button& menuBack = button(NodeAt("Canvas"), "backBtn", "menu");
    // Shown and clickable, but its label must never turn up in the list: the name decides what
    // counts as a way out.
    button(NodeAt("Canvas"), "playBtn", "not a way out");
    Node& below = canvas("below", -5);  // last in the tree, but drawn first
    button(below, "closeBtn", "below");

    auto escape = [&] { Feed({Key(true, SDL_SCANCODE_ESCAPE), Key(false, SDL_SCANCODE_ESCAPE)}); };
    escape();
    EXPECT_EQ(clicked, (std::vector<std::string>{"overlay"})) << "the higher canvas is on top";
    // Hiding the canvas takes its close button out of the choice as well, so the next Escape falls
    // through to the window below.
    overlay.SetActive(false);
    escape();
    EXPECT_EQ(clicked, (std::vector<std::string>{"overlay", "menu"}));
    menuBack.node().SetActive(false);
    escape();
    EXPECT_EQ(clicked, (std::vector<std::string>{"overlay", "menu", "below"}));
    below.SetActive(false);
    escape();
    EXPECT_EQ(clicked.size(), 3u) << "no way out shown: Escape does nothing";
    EXPECT_EQ(game().Screen(), "mainMenu");
}

// A network with an ad on screen whenever the test says so.
class AdOnScreenNetwork : public ScriptedAdNetwork {
public:
    // Points into the optional, so the pointer holds only until the ad is closed or replaced; null
    // means no ad is on screen.
    const AdOnScreen* OnScreen() const override { return screen ? &*screen : nullptr; }
    // An ad that may not be closed yet ignores the call. Only real closings are counted, so a
    // count of 0 also covers a request that was turned down.
    void CloseOnScreen() override {
        if (screen && screen->closable) {
            ++closes;
            screen.reset();
        }
    }
    std::optional<AdOnScreen> screen;
    int closes = 0;
};

TEST_F(DesktopInputTest, AnAdOnScreenTakesTheGamesKeysLetsGoOfFireAndClosesWithBackOnceItMay) {
    StartBattle();
    MakeInput();
    AdOnScreenNetwork ads;
    Advance(1.0);
    // Space goes down before the ad appears and stays down, so the ad has to end a fire that is
    // already held.
    Feed({Key(true, SDL_SCANCODE_SPACE)}, 10);
    ASSERT_TRUE(player().shooting);

    ads.screen = AdOnScreen{};
    ads.screen->durationSec = 5;
    Feed({}, 2);
    EXPECT_FALSE(player().shooting) << "the held fire is let go under the ad";
    // The release comes first so that the second event is a genuine new press and not a key that
    // was down all along.
    Feed({Key(false, SDL_SCANCODE_SPACE), Key(true, SDL_SCANCODE_SPACE)}, 5);
    EXPECT_FALSE(player().shooting) << "a new press does not fire under the ad";
    Feed({Key(true, SDL_SCANCODE_W)}, 3);
    EXPECT_EQ(gui().myJoistic->Axes(), glm::vec2(0.0f)) << "nothing aims under the ad";
    // While the ad cannot be closed, Escape has no effect at all: it neither closes the ad nor
    // reaches the pause.
    Feed({Key(false, SDL_SCANCODE_W), Key(true, SDL_SCANCODE_ESCAPE), Key(false, SDL_SCANCODE_ESCAPE)}, 3);
    EXPECT_FALSE(Paused());
    EXPECT_EQ(ads.closes, 0) << "not closable yet";

    ads.screen->closable = true;
    Feed({Key(true, SDL_SCANCODE_ESCAPE), Key(false, SDL_SCANCODE_ESCAPE)}, 3);
    EXPECT_EQ(ads.closes, 1);
    EXPECT_FALSE(Paused()) << "the key that closed the ad does not also pause";
    // Space was still down from the press under the ad, so it is let go first; the fresh press
    // then fires.
    Feed({Key(false, SDL_SCANCODE_SPACE), Key(true, SDL_SCANCODE_SPACE)}, 10);
    EXPECT_TRUE(player().shooting) << "the game has its keys back";
}

TEST_F(DesktopInputTest, ScopeComesFromQTheRightMouseButtonAndTheLeftTrigger) {
    // Each entry is a complete press and release, yet the scope must be on afterwards: it is
    // switched by the press, not held by it.
    const std::vector<std::vector<SDL_Event>> presses = {
        {Key(true, SDL_SCANCODE_Q), Key(false, SDL_SCANCODE_Q)},
        {MouseButton(true, SDL_BUTTON_RIGHT, 600, 100), MouseButton(false, SDL_BUTTON_RIGHT, 600, 100)},
        {PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.9f), PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.0f)},
    };
    for (const auto& press : presses) {
        // The scope stays on after a press, so each device needs a battle of its own to start from
        // unscoped.
        StartBattle();
        MakeInput();
        Advance(1.0);
        ASSERT_FALSE(player().scoped);
        // Press and release are both handled before the first Update, so a mapper that looked only
        // at the state during Update would miss the press.
        Feed(press, 30);
        EXPECT_TRUE(player().scoped) << "press " << (&press - presses.data());
    }
}

TEST_F(DesktopInputTest, TheRightTriggerFiresPastThePressPointAndLetsGoOnlyBelowTheReleasePoint) {
    StartBattle();
    MakeInput();
    Advance(1.0);
    struct Step {
        float trigger;
        bool firing;
    };
    // The steps build on each other: the same trigger value, just above the release point, counts
    // as firing on the way down and as not firing on the way up. This needs the two points to lie
    // more than 0.05 apart.
    const Step steps[] = {
        {0.0f, false},
        {DesktopInput::kTriggerPress - 0.05f, false},
        {DesktopInput::kTriggerPress + 0.05f, true},
        {DesktopInput::kTriggerRelease + 0.05f, true},  // between the two points: still held
        {DesktopInput::kTriggerRelease - 0.05f, false},
        {DesktopInput::kTriggerRelease + 0.05f, false},  // rising again, not yet at the press point
        {1.0f, true},
    };
    for (const Step& step : steps) {
        Feed({PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, step.trigger)}, 3);
        EXPECT_EQ(player().shooting, step.firing) << "trigger at " << step.trigger;
    }
}

TEST_F(DesktopInputTest, TheLeftStickAimsOutsideItsDeadZoneAndReleasesTheControlsInside) {
    StartBattle();
    MakeInput();
    // Four fifths of the dead zone lies inside it whatever its size, so the case survives a change
    // of the constant.
    Feed({PadAxis(SDL_CONTROLLER_AXIS_LEFTX, DesktopInput::kStickDeadZone * 0.8f)});
    EXPECT_FALSE(input->Aiming());
    EXPECT_EQ(gui().myJoistic->Axes(), glm::vec2(0.0f));
    // An SDL axis event carries one axis and the mapper remembers the other, so both are sent to
    // leave nothing from the step before.
    Feed({PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 1.0f), PadAxis(SDL_CONTROLLER_AXIS_LEFTY, 0.0f)});
    EXPECT_NEAR(gui().myJoistic->Horizontal(), 1.0f, 1e-3f);
    // SDL reports a stick pushed up as negative, so the mapper has to turn the sign round for +1
    // to mean up.
    Feed({PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 0.0f), PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -1.0f)});
    EXPECT_NEAR(gui().myJoistic->Vertical(), 1.0f, 1e-3f) << "the stick pushed up aims up";
    // Only the vertical axis is sent; the horizontal one is still 0 from the step before, so the
    // stick as a whole is inside the dead zone.
    Feed({PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -0.1f)});
    EXPECT_FALSE(input->Aiming());
    EXPECT_EQ(gui().myJoistic->Axes(), glm::vec2(0.0f));
}

TEST_F(DesktopInputTest, PadButtonsReloadPauseAndGoBack) {
    StartBattle();
    MakeInput();
    // Firing for a while empties part of the magazine, so that there is something to reload; the
    // assertion below makes sure of it.
    Feed({Key(true, SDL_SCANCODE_SPACE)}, 60);
    Feed({Key(false, SDL_SCANCODE_SPACE)}, 2);
    ASSERT_LT(player().curentShellCount, player().maxShellCount);
    Feed({PadButton(SDL_CONTROLLER_BUTTON_X)}, 2);
    EXPECT_TRUE(player().reloading);
    Feed({PadButton(SDL_CONTROLLER_BUTTON_START)}, 2);
    EXPECT_TRUE(Paused());
    // B goes back, which in a paused battle means closing the pause panel.
    Feed({PadButton(SDL_CONTROLLER_BUTTON_B)}, 2);
    EXPECT_FALSE(Paused());
}

TEST_F(DesktopInputTest, AFingerOnTheJoystickMovesItsAxesAndLetsGoWithTheFinger) {
    StartBattle();
    MakeInput();
    Advance(0.5);
    const glm::ivec2 centre = CentrePt("myJoistic");
    const float x = static_cast<float>(centre.x) / 1280.0f;
    const float y = static_cast<float>(centre.y) / 720.0f;
    // A second finger holds fire meanwhile: each finger is its own pointer.
    const glm::ivec2 fire = CentrePt("fireBtn");
    Feed({Finger(SDL_FINGERDOWN, 11, x, y),
          Finger(SDL_FINGERDOWN, 12, static_cast<float>(fire.x) / 1280.0f, static_cast<float>(fire.y) / 720.0f)});
    // The finger moves 64 points to the right and 36 up. Touch y grows downwards, so the upward
    // movement is negative here and positive on the stick.
    Feed({Finger(SDL_FINGERMOTION, 11, x + 0.05f, y - 0.05f, 0.05f, -0.05f)}, 3);
    EXPECT_GT(gui().myJoistic->Horizontal(), 0.1f);
    EXPECT_GT(gui().myJoistic->Vertical(), 0.1f) << "a finger moving up the screen aims up";
    EXPECT_TRUE(player().shooting);
    Feed({Finger(SDL_FINGERUP, 11, x + 0.05f, y - 0.05f)}, 2);
    EXPECT_EQ(gui().myJoistic->Axes(), glm::vec2(0.0f));
    EXPECT_TRUE(player().shooting) << "the other finger still holds fire";
    // Finger 12 is lifted in the middle of the window, away from the button it pressed, so the
    // release has to be matched by finger and not by place.
    Feed({Finger(SDL_FINGERUP, 12, 0.5f, 0.5f)}, 2);
    EXPECT_FALSE(player().shooting);
}

TEST_F(DesktopInputTest, DraggingTheMouseOverEmptySkyTurnsTheTurretByTheMovement) {
    StartBattle();
    MakeInput();
    Advance(0.5);
    // In window points, with y from the top; the raycast below asks about the same spot as (640,
    // 520), since 720 - 200 is 520.
    const glm::ivec2 sky(640, 200);
    ASSERT_EQ(EventSystem::Of(world()).Raycast({640.0f, 520.0f}), nullptr) << "the test's spot must be empty sky";
    Feed({MouseButton(true, SDL_BUTTON_LEFT, sky.x, sky.y)});
    // Three points right and two up give 3 and 2 times the aim per point: the drag is measured by
    // its movement, not by its distance from the press.
    Feed({MouseMotion(sky.x + 3, sky.y - 2, 3, -2)});
    EXPECT_NEAR(gui().myJoistic->Horizontal(), 3 * DesktopInput::kViewAimPerPoint, 1e-4f);
    EXPECT_NEAR(gui().myJoistic->Vertical(), 2 * DesktopInput::kViewAimPerPoint, 1e-4f);
    // 400 points in one frame would go past full deflection, so the axis stops at exactly 1.
    Feed({MouseMotion(sky.x + 403, sky.y - 2, 400, 0)});
    EXPECT_EQ(gui().myJoistic->Horizontal(), 1.0f) << "clamped to full deflection";
    // The button is still down but nothing moved, so the movement of the last frame must not be
    // applied again.
    Feed({});
    EXPECT_EQ(gui().myJoistic->Axes(), glm::vec2(0.0f)) << "held still: no turning";
    Feed({MouseButton(false, SDL_BUTTON_LEFT, sky.x + 403, sky.y - 2)}, 2);
    EXPECT_FALSE(input->Aiming());
    EXPECT_FALSE(player().shooting) << "a press on the sky is not a press on the fire control";
}

TEST_F(DesktopInputTest, LosingFocusLetsGoOfEverythingHeld) {
    StartBattle();
    MakeInput();
    Advance(0.5);
    const glm::ivec2 fire = CentrePt("fireBtn");
    // Fire is held twice, by mouse and by trigger, and aim by a key. If one of the sources were
    // left out of the release, shooting or aiming would go on.
    Feed({Key(true, SDL_SCANCODE_D), MouseButton(true, SDL_BUTTON_LEFT, fire.x, fire.y),
          PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f)},
         3);
    ASSERT_TRUE(player().shooting);
    // No release events follow, so whatever is forgotten here would stay held.
    input->ReleaseAll();
    Feed({}, 3);
    EXPECT_FALSE(player().shooting);
    EXPECT_FALSE(input->FireHeld());
    EXPECT_EQ(gui().myJoistic->Axes(), glm::vec2(0.0f));
}

TEST_F(DesktopInputTest, AFocusedTextFieldTakesTheKeyboardAndTextInputIsOnOnlyMeanwhile) {
    StartBattle();
    MakeInput();
    Node& fieldNode = NodeAt("Canvas").CreateChild("nameField");
    fieldNode.AddComponent<RectTransform>().sizeDelta = glm::vec2(200.0f, 80.0f);
    fieldNode.AddComponent<Image>();
    // The centre of the screen has the same y from the top as from the bottom, so the click below
    // uses the same numbers.
    fieldNode.SetPosition({640.0f, 360.0f, 0.0f});
    auto& field = fieldNode.AddComponent<TextInput>();
    Feed({});
    ASSERT_TRUE(textInput.has_value()) << "the first update brings SDL's text input in line";
    EXPECT_FALSE(*textInput);

    Feed({MouseButton(true, SDL_BUTTON_LEFT, 640, 360), MouseButton(false, SDL_BUTTON_LEFT, 640, 360)});
    ASSERT_TRUE(field.IsFocused());
    // The click gives the field its focus; one more Update lets the mapper notice and switch text
    // input on.
    Feed({});
    EXPECT_TRUE(*textInput);
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "wd");
    // The text event types "wd" and Backspace takes the d away, leaving "w". The D and Space keys
    // add no characters themselves and must not aim or fire while the field has the focus.
    Feed({typed, Key(true, SDL_SCANCODE_D), Key(true, SDL_SCANCODE_BACKSPACE), Key(true, SDL_SCANCODE_SPACE)});
    EXPECT_EQ(field.Text(), "w");
    EXPECT_EQ(gui().myJoistic->Axes(), glm::vec2(0.0f)) << "a letter typed into the field does not aim";
    EXPECT_FALSE(player().shooting);
    // Let go while the field is still focused, so no key is left held when the keyboard returns to
    // the game.
    Feed({Key(false, SDL_SCANCODE_D), Key(false, SDL_SCANCODE_SPACE)});

    field.Blur();
    Feed({});
    EXPECT_FALSE(*textInput);
}

TEST_F(DesktopInputTest, AFingerWhoseNumbersAreNoNumbersMovesNothing) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    StartBattle();
    MakeInput();
    Advance(0.5);
    // A finger on empty sky aims like the touchpad while it moves.
    const float x = 0.5f;
    const float y = 200.0f / 720.0f;
    ASSERT_EQ(EventSystem::Of(world()).Raycast({640.0f, 520.0f}), nullptr) << "the test's spot must be empty sky";
    Feed({Finger(SDL_FINGERDOWN, 21, x, y)});
    // Each of the three bad events spoils a different number: the horizontal movement, the
    // position, then the vertical movement.
    Feed({Finger(SDL_FINGERMOTION, 21, x, y, kNaN, 0.01f)});
    Feed({Finger(SDL_FINGERMOTION, 21, kInf, y, 0.01f, 0.0f)});
    Feed({Finger(SDL_FINGERMOTION, 21, x, y, 0.0f, -kInf)}, 3);
    const glm::vec2 axes = gui().myJoistic->Axes();
    // Clamping alone would not do, since a NaN compares false with both limits and passes through.
    EXPECT_TRUE(std::isfinite(axes.x) && std::isfinite(axes.y));
    EXPECT_TRUE(TurretIsFinite());
    // The same finger still aims with numbers that are numbers.
    Feed({Finger(SDL_FINGERMOTION, 21, x + 0.01f, y, 0.01f, 0.0f)});
    // The bad events must be dropped without losing the finger, or this movement would not aim.
    EXPECT_GT(gui().myJoistic->Horizontal(), 0.0f);
    Feed({Finger(SDL_FINGERUP, 21, x + 0.01f, y)}, 2);
    // A finger that lands at no number presses nothing.
    Feed({Finger(SDL_FINGERDOWN, 22, kNaN, kNaN)}, 3);
    EXPECT_FALSE(player().shooting);
    EXPECT_FALSE(input->Aiming());
    EXPECT_TRUE(TurretIsFinite());
}

}  // namespace
}  // namespace sky::test
