// Animation players and clips from content, on a stepped clock; and the
// frame's animation work (clips, paths, cameras) allocating nothing once warm.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/game_time.h"
#include "platform/log.h"
#include "platform/path_animation.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "platform/virtual_camera.h"
#include "platform/world.h"
#include "tests/common/allocation_counter.h"
#include "tests/common/temp_content_root.h"

namespace sky {
namespace {

// Clips are built in code with Track, Clip and SlideX, or parsed from JSON. An AnimationLibrary
// holds them and players refer to them by pointer, so the library must outlive any playing. Play
// writes the first pose at once, and later poses come from stepping the World, whose scaled time
// moves the player on. The tests read the result from the nodes, images and labels that the track
// paths lead to. The last tests put players, paths and cameras in one world to check teardown and
// allocation.
constexpr float kStep = 1.0f / 60.0f;

// Keys are taken as given, without sorting or checking. The caller lists them in time order; an
// empty list is allowed and is used to test sampling without keys.
AnimationTrack Track(std::string path, AnimatedProperty property, std::vector<AnimationKey> keys) {
    AnimationTrack track;
    track.path = std::move(path);
    track.property = property;
    track.keys = std::move(keys);
    return track;
}

// The length is independent of the keys: nothing here derives it from the last one, so a caller
// keeps the two in step.
AnimationClip Clip(std::string name, float lengthSec, WrapMode wrap, std::vector<AnimationTrack> tracks) {
    AnimationClip clip;
    clip.name = std::move(name);
    clip.lengthSec = lengthSec;
    clip.wrap = wrap;
    clip.tracks = std::move(tracks);
    return clip;
}

// A track that moves `path` along X from 0 to `to` over `lengthSec`.
AnimationTrack SlideX(std::string path, float lengthSec, float to) {
    // A key holds a whole vector, so y and z are keyed to 0 as well, not left out of the track.
    return Track(std::move(path), AnimatedProperty::LocalPosition,
                 {{0.0f, glm::vec4(0.0f)}, {lengthSec, glm::vec4(to, 0.0f, 0.0f, 0.0f)}});
}

// An aircraft: a root node with a player and a child "model" that clips move.
struct Fixture {
    // Declared before the node references because members are initialised in declaration order,
    // and the constructor creates the aircraft from this world's root.
    World world;
    AnimationLibrary library;
    Node& aircraft;
    Node& model;
    Animation& player;

    Fixture()
        : aircraft(world.Root().CreateChild("aircraft")),
          model(aircraft.CreateChild("model")),
          player(aircraft.AddComponent<Animation>()) {
        // The scene is loaded and one frame run after the nodes exist, so each test begins in a
        // world that is already running.
        world.LoadScene();
        world.RunFrame(kStep);
    }

    // The player keeps the address of the library's copy. Several clips are given in some tests,
    // so adding one must not move those added before it.
    void Give(AnimationClip clip) { player.clips.push_back(&library.Add(std::move(clip))); }
    float ModelX() const { return model.localPosition.x; }
};

TEST(AnimationTrack, InterpolatesLinearlyHoldsOutsideItsKeysAndStepsActiveFlags) {
    // Two keys share time 2: the value 20 ends the span before it and 50 begins the span after it.
    // The same keys are used for both tracks, so only the property decides between blending and
    // stepping.
    const std::vector<AnimationKey> keys = {
        {1.0f, glm::vec4(10.0f)}, {2.0f, glm::vec4(20.0f)}, {2.0f, glm::vec4(50.0f)}, {4.0f, glm::vec4(30.0f)}};
    AnimationTrack position = Track("", AnimatedProperty::LocalPosition, keys);
    AnimationTrack active = Track("", AnimatedProperty::Active, keys);
    struct Case {
        float atSec;
        float position;
        float active;
    };
    // At 1.999 the position is 10 + 0.999 * 10 = 19.99, while the active flag still holds the key
    // at 1. At 3 the position is halfway from 50 to 30, which is 40, and the flag holds the later
    // key at 2.
    const Case cases[] = {
        {0.0f, 10.0f, 10.0f},                           // before the first key: its value
        {1.5f, 15.0f, 10.0f},                           // halfway between two keys
        {1.999f, 19.99f, 10.0f}, {2.0f, 50.0f, 50.0f},  // two keys at one time: a jump to the later one
        {3.0f, 40.0f, 50.0f},    {4.0f, 30.0f, 30.0f}, {9.0f, 30.0f, 30.0f},  // after the last key: its value
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(position.Sample(c.atSec).y, c.position, 1e-3f) << "at " << c.atSec;
        EXPECT_EQ(active.Sample(c.atSec).x, c.active) << "at " << c.atSec;
    }
    EXPECT_EQ(Track("", AnimatedProperty::LocalScale, {}).Sample(1.0f), glm::vec4(0.0f)) << "no keys, no crash";
}

TEST(Animation, PlaySamplesTheFirstFrameAtOnceThenInterpolatesWithTime) {
    Fixture f;
    f.Give(Clip(
        "Slide", 1.0f, WrapMode::Once,
        {Track("model", AnimatedProperty::LocalPosition,
               {{0.0f, glm::vec4(2, 0, 0, 0)}, {1.0f, glm::vec4(12, 0, 0, 0)}}),
         Track("model", AnimatedProperty::LocalEulerAngles, {{0.0f, glm::vec4(0)}, {1.0f, glm::vec4(0, 0, 90, 0)}}),
         Track("model", AnimatedProperty::LocalScale, {{0.0f, glm::vec4(1)}, {1.0f, glm::vec4(3)}})}));
    // A pose that no key contains, so finding x at 2 straight after Play proves that Play itself
    // wrote it.
    f.model.localPosition = glm::vec3(-7.0f);
    ASSERT_TRUE(f.player.Play("Slide"));
    EXPECT_EQ(f.model.localPosition, glm::vec3(2, 0, 0)) << "the first frame is sampled inside Play";
    f.world.Advance(0.25);
    // A quarter of the way through each track: 2 + 10 * 0.25 = 4.5 here, then 90 * 0.25 = 22.5
    // degrees and a scale of 1 + 2 * 0.25 = 1.5.
    EXPECT_NEAR(f.ModelX(), 4.5f, 1e-4f);
    EXPECT_NEAR(f.model.LocalEulerAngles().z, 22.5f, 1e-3f);
    EXPECT_NEAR(f.model.localScale.y, 1.5f, 1e-4f);
    EXPECT_TRUE(f.player.IsPlaying("Slide"));
    EXPECT_NEAR(f.player.TimeSec(), 0.25f, 1e-4f);
}

TEST(Animation, TheWrapModeDecidesWhatHappensWhenTheTimeIsUp) {
    struct Case {
        WrapMode wrap;
        float xAfter;  // after 1.25 s of a 1 s clip sliding to 10
        bool playing;
    };
    // A quarter second past the end, Once holds the last key and stops. Loop wraps to 0.25 s, so x
    // is 2.5. Clamp shows the same pose as Once but still counts as playing.
    const Case cases[] = {{WrapMode::Once, 10.0f, false}, {WrapMode::Loop, 2.5f, true}, {WrapMode::Clamp, 10.0f, true}};
    for (const Case& c : cases) {
        Fixture f;
        f.Give(Clip("Clip", 1.0f, c.wrap, {SlideX("model", 1.0f, 10.0f)}));
        f.player.Play("Clip");
        f.world.Advance(1.25);
        SCOPED_TRACE(static_cast<int>(c.wrap));
        EXPECT_NEAR(f.ModelX(), c.xAfter, 1e-3f);
        EXPECT_EQ(f.player.IsPlaying(), c.playing);
        // The value -1 lies outside the clip's range of 0 to 10, so any write by the player in the
        // next frames shows.
        f.model.localPosition.x = -1.0f;  // game code moves the model
        f.world.Frames(3);
        if (c.wrap == WrapMode::Once) EXPECT_EQ(f.ModelX(), -1.0f) << "a stopped clip writes nothing";
        else EXPECT_NE(f.ModelX(), -1.0f) << "a playing clip keeps writing";
    }
}

TEST(Animation, OnceClipSamplesItsLastFrameOnTheFrameItsTimeIsUp) {
    Fixture f;
    f.Give(Clip("Death", 0.5f, WrapMode::Once, {SlideX("model", 0.5f, 10.0f)}));
    f.player.Play("Death");
    // At 60 steps a second, 29 steps make about 0.483 s, just short of the clip's 0.5 s. The next
    // step reaches the end.
    f.world.Frames(29);
    EXPECT_TRUE(f.player.IsPlaying());
    EXPECT_LT(f.ModelX(), 10.0f);
    f.world.RunFrame(kStep);
    EXPECT_FALSE(f.player.IsPlaying());
    // Compared exactly on purpose: the final sample must be taken at the clip's end, not at a
    // summed time that may fall slightly beside it.
    EXPECT_EQ(f.ModelX(), 10.0f) << "the last key exactly, however the steps round";
}

TEST(Animation, PlayRestartsTheClipAndStopsTheOthers) {
    Fixture f;
    Node& turret = f.aircraft.CreateChild("turret");
    f.Give(Clip("Idle", 1.0f, WrapMode::Loop, {SlideX("model", 1.0f, 10.0f)}));
    // The two clips move different nodes. If both wrote to the model, a clip that failed to stop
    // would be hidden by the other's writes.
    f.Give(Clip("Aim", 2.0f, WrapMode::Once, {SlideX("turret", 2.0f, 20.0f)}));
    f.player.Play("Idle");
    f.world.Advance(0.5);
    ASSERT_TRUE(f.player.Play("Aim"));
    EXPECT_TRUE(f.player.IsPlaying("Aim"));
    EXPECT_FALSE(f.player.IsPlaying("Idle"));
    const float modelX = f.ModelX();
    f.world.Advance(0.5);
    EXPECT_EQ(f.ModelX(), modelX) << "the idle clip stopped writing";
    // Half a second into a 2 s slide to 20 gives 20 * 0.25 = 5.
    EXPECT_NEAR(turret.localPosition.x, 5.0f, 1e-3f);
    f.player.Play("Aim");
    EXPECT_EQ(turret.localPosition.x, 0.0f) << "playing the same clip again starts it over";
    EXPECT_EQ(f.player.TimeSec(), 0.0f);
}

TEST(Animation, PlayQueuedPlaysTheResetThenLoopsTheIdle) {
    Fixture f;
    Node& fire = f.model.CreateChild("fire");
    // The reset lifts the model from y = -2 to 0. Its single Active key at time 0 puts the fire
    // out as soon as Play samples the clip.
    f.Give(
        Clip("Player_Reset", 1.0f, WrapMode::Once,
             {Track("model", AnimatedProperty::LocalPosition, {{0.0f, glm::vec4(0, -2, 0, 0)}, {1.0f, glm::vec4(0)}}),
              Track("model/fire", AnimatedProperty::Active, {{0.0f, glm::vec4(0)}})}));
    f.Give(Clip("Player_Idle_1", 2.0f, WrapMode::Loop, {SlideX("model", 2.0f, 4.0f)}));

    f.player.Play("Player_Reset");
    f.player.PlayQueued("Player_Idle_1");
    EXPECT_FALSE(fire.activeSelf());
    f.world.Advance(0.5);
    EXPECT_TRUE(f.player.IsPlaying("Player_Reset"));
    EXPECT_NEAR(f.model.localPosition.y, -1.0f, 1e-4f);
    // This brings the total to 1.25 s. The reset ends at 1 s and the remaining 0.25 s goes to the
    // idle, which has then slid 4 * 0.25 / 2 = 0.5.
    f.world.Advance(0.75);
    EXPECT_TRUE(f.player.IsPlaying("Player_Idle_1")) << "the idle took over when the reset ended";
    EXPECT_EQ(f.model.localPosition.y, 0.0f) << "the reset's last frame landed";
    EXPECT_NEAR(f.player.TimeSec(), 0.25f, 1e-3f) << "the idle started when the reset ended, not a frame later";
    EXPECT_NEAR(f.ModelX(), 0.5f, 1e-3f);
    // Exactly two rounds of the 2 s loop, so the time returns to 0.25 s.
    f.world.Advance(4.0);
    EXPECT_TRUE(f.player.IsPlaying("Player_Idle_1")) << "and loops";
    EXPECT_NEAR(f.player.TimeSec(), 0.25f, 1e-3f);

    // With nothing playing, a queued clip plays at once.
    f.player.Stop();
    f.player.PlayQueued("Player_Reset");
    EXPECT_TRUE(f.player.IsPlaying("Player_Reset"));
    EXPECT_EQ(f.model.localPosition.y, -2.0f);
}

TEST(Animation, UnknownNamesDoNothingAndReportNoLength) {
    Fixture f;
    f.Give(Clip("Death_Engine", 2.5f, WrapMode::Once, {SlideX("model", 2.5f, 10.0f)}));
    f.player.Play("Death_Engine");
    f.world.Advance(0.5);
    // A name that is not found must be turned down before anything is stopped, otherwise a typing
    // error would freeze the clip in progress.
    EXPECT_FALSE(f.player.Play("Death_Tail"));
    f.player.PlayQueued("Death_Tail");
    EXPECT_TRUE(f.player.IsPlaying("Death_Engine"));
    EXPECT_NEAR(f.player.TimeSec(), 0.5f, 1e-4f) << "nothing restarted";
    // An unknown clip has length 0, so code that waits for the length does not wait at all.
    // GetClip tells the two cases apart by returning null.
    EXPECT_EQ(f.player.GetClipLength("Death_Tail"), 0.0f);
    EXPECT_EQ(f.player.GetClip("Death_Tail"), nullptr);
    EXPECT_EQ(f.player.GetClipLength("Death_Engine"), 2.5f);
    // 3 s in total, past the clip's 2.5 s. Had the unknown name entered the queue, the end of the
    // clip is where it would have mattered.
    f.world.Advance(2.5);
    EXPECT_FALSE(f.player.IsPlaying()) << "the queue was left alone by the unknown name";

    Animation& empty = f.model.AddComponent<Animation>();
    EXPECT_FALSE(empty.Play()) << "no clips, no default";
}

TEST(Animation, TracksThatResolveToNothingAreSkipped) {
    Fixture f;
    // The two tracks that cannot be applied come first. If the player gave up at the first of
    // them, the model would stay at 0 instead of reaching 5.
    f.Give(Clip("Broken", 1.0f, WrapMode::Loop,
                {SlideX("leftWing/aileron", 1.0f, 5.0f),                                    // no such node
                 Track("model", AnimatedProperty::Color, {{0.0f, glm::vec4(1, 0, 0, 1)}}),  // nothing to colour
                 SlideX("model", 1.0f, 10.0f)}));
    f.player.Play("Broken");
    f.world.Advance(0.5);
    EXPECT_NEAR(f.ModelX(), 5.0f, 1e-3f) << "the track that resolves still plays";

    // A target destroyed while the clip plays is skipped from then on.
    Node::Destroy(&f.model);
    // The tracks for this node must no longer be written. The fixture's reference to the model is
    // dead from here on, so ModelX must not be called again in this test.
    f.world.Advance(0.5);
    EXPECT_TRUE(f.player.IsPlaying());
}

TEST(Animation, ActiveTracksShowAndHideANode) {
    Fixture f;
    Node& smoke = f.model.CreateChild("smoke");
    // Hidden from 0, shown from 0.5 and hidden from 0.9. The steps below look at 0.4, 0.6 and 1.0
    // s, one in each span.
    f.Give(Clip("Death_Engine", 1.0f, WrapMode::Once,
                {Track("model/smoke", AnimatedProperty::Active,
                       {{0.0f, glm::vec4(0)}, {0.5f, glm::vec4(1, 0, 0, 0)}, {0.9f, glm::vec4(0)}})}));
    f.player.Play("Death_Engine");
    EXPECT_FALSE(smoke.activeSelf());
    f.world.Advance(0.4);
    EXPECT_FALSE(smoke.activeSelf());
    f.world.Advance(0.2);
    EXPECT_TRUE(smoke.activeSelf());
    f.world.Advance(0.4);
    EXPECT_FALSE(smoke.activeSelf());
}

TEST(Animation, ColorTracksTintAnImageOrALabel) {
    Fixture f;
    Image& icon = f.aircraft.CreateChild("icon").AddComponent<Image>();
    Label& caption = f.aircraft.CreateChild("caption").AddComponent<Label>();
    // Halfway, red has fallen from 1 to 0.5 while alpha has risen from 0 to 0.5, so tint and fade
    // are checked together. Both components share the keys and must agree.
    const std::vector<AnimationKey> fadeIn = {{0.0f, glm::vec4(1, 1, 1, 0)}, {1.0f, glm::vec4(0, 1, 0, 1)}};
    f.Give(Clip("GUI_Item_SuccesfulBuy", 1.0f, WrapMode::Once,
                {Track("icon", AnimatedProperty::Color, fadeIn), Track("caption", AnimatedProperty::Color, fadeIn)}));
    f.player.Play("GUI_Item_SuccesfulBuy");
    EXPECT_EQ(icon.color, glm::vec4(1, 1, 1, 0));
    f.world.Advance(0.5);
    for (const glm::vec4& color : {icon.color, caption.color}) {
        EXPECT_NEAR(color.r, 0.5f, 1e-3f);
        EXPECT_NEAR(color.a, 0.5f, 1e-3f);
    }
}

TEST(Animation, ADeactivatedPlayerStopsAndMovesOnlyWhenPlayedAgain) {
    Fixture f;
    f.Give(Clip("Idle", 1.0f, WrapMode::Loop, {SlideX("model", 1.0f, 10.0f)}));
    f.player.Play("Idle");
    f.world.Advance(0.25);
    f.aircraft.SetActive(false);  // back into its pool
    // Time spent inactive must neither move the pose nor be made up later: x stays at the 2.5
    // reached before the node was switched off.
    f.world.Advance(0.25);
    f.aircraft.SetActive(true);
    f.world.Advance(0.25);
    EXPECT_FALSE(f.player.IsPlaying());
    EXPECT_NEAR(f.ModelX(), 2.5f, 1e-3f) << "the pose stayed where it stopped";
    // Playing again begins at 0, so half a second gives 5. Resuming from where it stopped would
    // give 7.5.
    f.player.Play("Idle");
    f.world.Advance(0.5);
    EXPECT_NEAR(f.ModelX(), 5.0f, 1e-3f);

    f.player.SetEnabled(false);
    f.world.Advance(0.25);
    f.player.SetEnabled(true);
    EXPECT_FALSE(f.player.IsPlaying()) << "disabling the component stops it too";
}

TEST(Animation, PlayAutomaticallyStartsTheDefaultClipEachTimeTheNodeIsActivated) {
    Fixture f;
    // Listed first and sliding the other way, so a player that took its first clip instead of
    // defaultClip would end at -5.
    f.Give(Clip("GoOutLeft", 1.0f, WrapMode::Once, {SlideX("model", 1.0f, -10.0f)}));
    f.Give(Clip("Idle", 1.0f, WrapMode::Loop, {SlideX("model", 1.0f, 10.0f)}));
    f.player.defaultClip = f.player.GetClip("Idle");
    f.player.playAutomatically = true;
    // The node was already active when the flag was set, so it has to be switched off and on for
    // the automatic start to happen.
    f.aircraft.SetActive(false);
    f.aircraft.SetActive(true);
    EXPECT_TRUE(f.player.IsPlaying("Idle"));
    f.world.Advance(0.5);
    EXPECT_NEAR(f.ModelX(), 5.0f, 1e-3f);
    f.aircraft.SetActive(false);
    f.aircraft.SetActive(true);
    // Half a second had been played before the node was switched off; a resumed clip would show
    // 0.5 here.
    EXPECT_EQ(f.player.TimeSec(), 0.0f) << "from its beginning";
}

TEST(Animation, RunsOnScaledTime) {
    Fixture f;
    f.Give(Clip("Idle", 2.0f, WrapMode::Loop, {SlideX("model", 2.0f, 20.0f)}));
    f.player.Play("Idle");
    f.world.Advance(0.5);
    f.world.time().SetTimeScale(0.0f);  // the pause menu
    f.world.Advance(3.0);
    EXPECT_NEAR(f.ModelX(), 5.0f, 1e-3f) << "nothing moves while paused";
    // At half speed, 1 s of world time adds 0.5 s to the clip. With the 0.5 s from before the
    // pause that makes 1 s of 2, so x is 10.
    f.world.time().SetTimeScale(0.5f);
    f.world.Advance(1.0);
    EXPECT_NEAR(f.ModelX(), 10.0f, 1e-3f);
}

// Game code that plays a clip in its update, as an enemy does when it dies.
class Dier : public Component {
public:
    // A request for one death, cleared by the update that serves it.
    bool dieNow = false;

protected:
    void Update() override {
        if (!dieNow) return;
        // Cleared before playing so that the next update does not play the clip again; a restart
        // on each frame would hold it at time 0.
        dieNow = false;
        node().GetComponent<Animation>()->Play("Death");
    }
};

TEST(Animation, AClipPlayedDuringAFrameFirstMovesOnTheNext) {
    Fixture f;
    f.Give(Clip("Death", 1.0f, WrapMode::Once, {SlideX("model", 1.0f, 10.0f)}));
    Dier& dier = f.aircraft.AddComponent<Dier>();
    f.world.RunFrame(kStep);
    dier.dieNow = true;
    f.world.RunFrame(kStep);
    // The clip was sampled inside Play, but the frame that called it adds no time. The following
    // frame adds one full step.
    EXPECT_EQ(f.player.TimeSec(), 0.0f) << "like a tween made in an update";
    f.world.RunFrame(kStep);
    EXPECT_NEAR(f.player.TimeSec(), kStep, 1e-6f);
}

// ---------------------------------------------------------------- library

TEST(AnimationLibrary, LoadsEveryClipTheBattleAndTheInterfaceName) {
    // The real content is loaded here, so renaming or removing a clip in it fails this test. The
    // root is set for Resources as a whole, not for this library.
    Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR);
    AnimationLibrary library;
    std::string error;
    ASSERT_TRUE(library.LoadFile("animations.json", error)) << error;
    for (const char* name : {"Player_Reset", "Player_Idle_1", "Player_Death", "Idle", "Death_Engine", "Death_LeftWing",
                             "Death_RightWing", "GoOutLeft", "GoOutRight", "Item_Scale", "GUI_Item_SuccesfulBuy",
                             "GUI_Item_ErrorBuy", "Show", "Hide", "TapToHide"}) {
        const AnimationClip* clip = library.Find(name);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_GT(clip->lengthSec, 0.0f) << name << ": game code waits for this length";
    }
    EXPECT_EQ(library.Find("Player_Idle_1")->wrap, WrapMode::Loop);
    EXPECT_EQ(library.Find("Player_Reset")->wrap, WrapMode::Once);
    // A gift card's reveal: "Hide" leaves the card shrunk away, "Show" brings
    // it back to its own size and ends there; the daily reward's cell pulses.
    for (const char* name : {"Show", "Hide", "GUI_Item_SuccesfulBuy", "GUI_Item_ErrorBuy"})
        EXPECT_EQ(library.Find(name)->wrap, WrapMode::Once) << name;
    EXPECT_EQ(library.Find("TapToHide")->wrap, WrapMode::Loop);
    // Gives the final key of the clip's first scale track. The -1 for a clip without one equals
    // neither expected value, so a missing track fails the check. The loop above has already made
    // sure the clips exist.
    const auto lastScale = [&](const char* name) {
        for (const auto& track : library.Find(name)->tracks)
            if (track.property == AnimatedProperty::LocalScale) return track.keys.back().value;
        return glm::vec4(-1.0f);
    };
    EXPECT_EQ(lastScale("Hide").x, 0.0f);
    EXPECT_EQ(lastScale("Show").x, 1.0f);
}

TEST(AnimationLibrary, ReadsKeysOfEveryShapeAndFillsTheDefaults) {
    AnimationLibrary library;
    std::string error;
    // The first clip leaves out "wrap" and its first track leaves out "path", which become Once
    // and the empty path. The second shows that a length of 0 and an empty track list are
    // accepted.
    ASSERT_TRUE(library.LoadJson(R"({"clips": [
        {"name": "Item_Scale", "length": 0.5, "tracks": [
            {"property": "localScale", "keys": [[0, 1, 1, 1], [0.5, 2, 2, 2]]},
            {"path": "glow", "property": "color", "keys": [[0.25, 1, 0.5, 0, 1]]},
            {"path": "glow/spark", "property": "active", "keys": [[0, 1], [0.5, 0]]}]},
        {"name": "Hold", "length": 0, "wrap": "clamp", "tracks": []}]})",
                                 "animations.json", error))
        << error;
    const AnimationClip* scale = library.Find("Item_Scale");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->wrap, WrapMode::Once);
    ASSERT_EQ(scale->tracks.size(), 3u);
    EXPECT_EQ(scale->tracks[0].path, "");
    EXPECT_EQ(scale->tracks[1].property, AnimatedProperty::Color);
    EXPECT_EQ(scale->tracks[1].keys[0].value, glm::vec4(1, 0.5f, 0, 1));
    EXPECT_EQ(scale->tracks[2].keys[1].value.x, 0.0f);
    EXPECT_EQ(library.Find("Hold")->wrap, WrapMode::Clamp);
    EXPECT_EQ(library.Count(), 2u);
}

TEST(AnimationLibrary, RejectsABadFileNamingTheSourceAndTheFieldAndKeepsWhatItHeld) {
    // Two good clips come first: a file loads whole or not at all.
    auto good = [](const std::string& name) {
        return R"({"name": ")" + name +
               R"(", "length": 2, "tracks": [{"path": "model", "property": "localPosition", "keys": [[0, 0, 0, 0]]}]})";
    };
    // The clip under test is placed third, which is why the expected messages name clips[2]. A
    // loader that added clips as it read them would leave the two good ones behind.
    auto file = [&](const std::string& third) {
        return R"({"clips": [)" + good("Idle") + ", " + good("Player_Reset") + ", " + third + "]}";
    };
    struct Case {
        std::string text;
        std::string error;
    };
    // The first three texts are wrong as a whole and name no clip; the rest spoil one field of the
    // third clip. The last two differ in where the name clashes: within the file, or with a clip
    // the library already holds.
    const Case cases[] = {
        {"{\"clips\": [", "animations.json: not valid JSON"},
        {"[]", "animations.json: expected an object"},
        {"{}", "animations.json: clips: missing"},
        {file(R"({"length": 1, "tracks": []})"), "animations.json: clips[2].name: missing"},
        {file(R"({"name": "", "length": 1, "tracks": []})"), "animations.json: clips[2].name: must not be empty"},
        {file(R"({"name": "A", "length": -1, "tracks": []})"),
         "animations.json: clips[2].length: must not be negative"},
        {file(R"({"name": "A", "length": "1", "tracks": []})"),
         "animations.json: clips[2].length: expected a number of seconds"},
        {file(R"({"name": "A", "length": 1, "wrap": "pingpong", "tracks": []})"),
         "animations.json: clips[2].wrap: \"pingpong\" is not one of once, loop, clamp"},
        {file(R"({"name": "A", "length": 1})"), "animations.json: clips[2].tracks: missing"},
        {file(R"({"name": "A", "length": 1, "tracks": [{"property": "rotation", "keys": [[0, 0, 0, 0]]}]})"),
         "animations.json: clips[2].tracks[0].property: unknown property \"rotation\" (expected one of localPosition, "
         "localEulerAngles, localScale, color, active)"},
        {file(R"({"name": "A", "length": 1, "tracks": [{"property": "localScale", "keys": []}]})"),
         "animations.json: clips[2].tracks[0].keys: needs at least one key"},
        {file(
             R"({"name": "A", "length": 4, "tracks": [{"property": "localScale", "keys": [[2, 1, 1, 1], [1, 1, 1, 1]]}]})"),
         "animations.json: clips[2].tracks[0].keys[1]: time 1 comes before the previous key's 2 (keys must be in time "
         "order)"},
        {file(
             R"({"name": "A", "length": 4, "tracks": [{"property": "localPosition", "keys": [[0, 1, 1, 1], [1, 1, 1]]}]})"),
         "animations.json: clips[2].tracks[0].keys[1]: expected 4 numbers [time, x, y, z], got 3"},
        {file(R"({"name": "A", "length": 4, "tracks": [{"property": "color", "keys": [[0, 1, 1, 1]]}]})"),
         "animations.json: clips[2].tracks[0].keys[0]: expected 5 numbers [time, r, g, b, a], got 4"},
        {file(R"({"name": "A", "length": 4, "tracks": [{"property": "localScale", "keys": [[0, 1, "1", 1]]}]})"),
         "animations.json: clips[2].tracks[0].keys[0]: expected 4 numbers [time, x, y, z]"},
        {file(R"({"name": "A", "length": 4, "tracks": [{"property": "active", "keys": [[0, 2]]}]})"),
         "animations.json: clips[2].tracks[0].keys[0]: an active flag is 0 or 1"},
        {file(R"({"name": "A", "length": 1, "tracks": [{"property": "active", "keys": [[1.5, 1]]}]})"),
         "animations.json: clips[2].tracks[0].keys[0]: time 1.5 is past the clip's length 1"},
        {file(R"({"name": "A", "length": 1, "tracks": [{"path": 3, "property": "active", "keys": [[0, 1]]}]})"),
         "animations.json: clips[2].tracks[0].path: expected a string"},
        {file(R"({"name": "Idle", "length": 1, "tracks": []})"),
         "animations.json: clips[2].name: \"Idle\" appears twice"},
        {file(R"({"name": "Death", "length": 1, "tracks": []})"),
         "animations.json: clips[2].name: \"Death\" is already loaded"},
    };
    for (const Case& c : cases) {
        AnimationLibrary library;
        // Needed by the last case, which repeats this name, and by the count below: 1 means the
        // old clip stayed and nothing was added.
        library.Add(Clip("Death", 1.0f, WrapMode::Once, {}));
        std::string error;
        EXPECT_FALSE(library.LoadJson(c.text, "animations.json", error)) << c.text;
        // The whole message is compared, so a change to its wording in the loader has to be made
        // in the table too.
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(library.Count(), 1u) << "nothing of the bad file was added";
        EXPECT_NE(library.Find("Death"), nullptr);
    }
}

TEST(AnimationLibrary, AMissingFileIsAnErrorNamingIt) {
    test::TempContentRoot content;
    AnimationLibrary library;
    std::string error;
    EXPECT_FALSE(library.LoadFile("animations.json", error));
    EXPECT_EQ(error, "animations.json: file is missing");
    content.Write("animations.json", R"({"clips": [{"name": "Idle", "length": 1, "tracks": []}]})");
    // The same library loads the file once it exists, so an earlier failure leaves nothing behind
    // that blocks a later load.
    EXPECT_TRUE(library.LoadFile("animations.json", error)) << error;
}

TEST(AnimationLibrary, ANameAddedTwiceKeepsTheFirstClip) {
    LogCapture log;
    AnimationLibrary library;
    const AnimationClip& first = library.Add(Clip("Idle", 1.0f, WrapMode::Loop, {}));
    const AnimationClip& second = library.Add(Clip("Idle", 5.0f, WrapMode::Once, {}));
    // The same address, not just an equal clip: the second call hands back the clip already held
    // and drops its argument, including the new length and wrap mode.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.lengthSec, 1.0f) << "players that point at it see no change";
    EXPECT_EQ(library.Count(), 1u);
    EXPECT_TRUE(log.Contains("animation clip \"Idle\" is already defined; the first one stays"));
}

// ---------------------------------------------------------------- lifetimes

TEST(AnimationSystems, ComponentsMayBeDestroyedInAnyOrder) {
    // Declared outside both blocks, so the clip outlives each world whose players point at it.
    AnimationLibrary library;
    const AnimationClip& idle = library.Add(Clip("Idle", 1.0f, WrapMode::Loop, {SlideX("model", 1.0f, 1.0f)}));
    // Everything built here starts by itself, so the worlds are torn down with a clip, a path and
    // a camera shot in use.
    auto build = [&](World& world) {
        Node& enemy = world.Root().CreateChild("enemy");
        enemy.CreateChild("model");
        Animation& player = enemy.AddComponent<Animation>();
        player.clips = {&idle};
        player.playAutomatically = true;
        PathAnimation& path = enemy.AddComponent<PathAnimation>();
        path.waypoints = {glm::vec3(0), glm::vec3(10, 0, 0), glm::vec3(10, 0, 10)};
        path.autoPlay = true;
        Node& eye = world.Root().CreateChild("eye");
        eye.AddComponent<Camera>();
        eye.AddComponent<CameraBrain>();
        enemy.CreateChild("shot").AddComponent<VirtualCamera>();
        return &enemy;
    };
    {
        World world;
        Node* enemy = build(world);
        world.LoadScene();
        world.Frames(3);
        // The brain and the camera remain without their shot for two frames, which must run
        // without reaching for the destroyed node.
        Node::Destroy(enemy->Find("shot"));  // the live shot goes first
        world.Frames(2);
        Node::Destroy(enemy);
        Node::Destroy(world.Find("eye"));
        world.Frames(2);
        // A player or path that is destroyed must also leave its system's list. An entry left
        // behind would be visited on the next frame.
        EXPECT_EQ(world.animations().Count(), 0u);
        EXPECT_EQ(world.paths().Count(), 0u);
    }
    {
        // Nothing is destroyed by hand here. The check is that closing the block, which ends the
        // world with its components still registered, does not crash.
        World world;  // torn down with everything registered and playing
        build(world);
        world.LoadScene();
        world.Frames(3);
    }
}

// ---------------------------------------------------------------- allocation

TEST(AnimationFrame, ClipsPathsAndCamerasAllocateNothingOnceWarm) {
    World world;
    AnimationLibrary library;
    const AnimationClip& idle =
        library.Add(Clip("Idle", 1.0f, WrapMode::Loop,
                         {SlideX("model", 1.0f, 2.0f), Track("model", AnimatedProperty::LocalEulerAngles,
                                                             {{0, glm::vec4(0)}, {1, glm::vec4(0, 0, 10, 0)}})}));
    // Between them the tracks cover an active flag, a rotation, a colour and a path that leads
    // nowhere, so skipping a track is measured for allocation as well.
    const AnimationClip& death = library.Add(
        Clip("Death_LeftWing", 0.4f, WrapMode::Once,
             {Track("model/leftWing", AnimatedProperty::Active, {{0, glm::vec4(1, 0, 0, 0)}, {0.1f, glm::vec4(0)}}),
              Track("model", AnimatedProperty::LocalEulerAngles, {{0, glm::vec4(0)}, {0.4f, glm::vec4(0, 0, 180, 0)}}),
              Track("hp", AnimatedProperty::Color, {{0, glm::vec4(1)}, {0.4f, glm::vec4(1, 0, 0, 0)}}),
              Track("missing", AnimatedProperty::LocalScale, {{0, glm::vec4(1)}})}));

    Node& spawnPoint = world.Root().CreateChild("spawnPoint");
    PathAnimation& route = spawnPoint.AddComponent<PathAnimation>();
    route.waypoints = {glm::vec3(0, 50, 100), glm::vec3(40, 55, 120), glm::vec3(0, 60, 140), glm::vec3(-40, 55, 120)};
    route.durationSec = 3.0f;
    route.autoPlay = true;
    std::vector<Animation*> enemies;
    for (int i = 0; i < 24; ++i) {
        Node& enemy = spawnPoint.CreateChild("enemy" + std::to_string(i));
        enemy.CreateChild("model").CreateChild("leftWing");
        enemy.CreateChild("hp").AddComponent<Image>();
        Animation& player = enemy.AddComponent<Animation>();
        player.clips = {&idle, &death};
        player.playAutomatically = true;
        enemies.push_back(&player);
    }
    Node& eye = world.Root().CreateChild("camera");
    Camera& camera = eye.AddComponent<Camera>();
    CameraBrain& brain = eye.AddComponent<CameraBrain>();
    // Half a second is 30 frames, while the shots change every 60, so the measured frames include
    // both blending and settled views.
    brain.blendSec = 0.5f;
    VirtualCamera& menuShot = world.Root().CreateChild("menuShot").AddComponent<VirtualCamera>();
    VirtualCamera& battleShot = spawnPoint.CreateChild("battleShot").AddComponent<VirtualCamera>();
    world.LoadScene();

    // A battle-like frame: enemies die and respawn, the spawn point's path
    // restarts and changes speed, the shots cut and the scope zooms.
    auto frame = [&](int n) {
        // Every 20 frames the next enemy dies, and 10 frames later its idle is queued. The death
        // lasts 0.4 s, or 24 frames, so the idle really waits in the queue before it takes over.
        if (n % 20 == 0) enemies[static_cast<size_t>(n / 20) % enemies.size()]->Play("Death_LeftWing");
        if (n % 20 == 10) enemies[static_cast<size_t>(n / 20) % enemies.size()]->PlayQueued("Idle");
        if (n % 90 == 0) route.Restart();
        route.timeScale = 1.0f + 0.5f * static_cast<float>(n % 3);
        // The battle shot is on from frame 0, the menu shot from 60, and so on in turn. The last
        // change is at 420, where 420 / 60 = 7 is odd, so the run ends on the menu shot.
        if (n % 60 == 0) {
            const bool battle = (n / 60) % 2 == 0;
            battleShot.SetEnabled(battle);
            menuShot.SetEnabled(!battle);
        }
        battleShot.fieldOfViewDeg = 30.0f + static_cast<float>(n % 30);
        world.RunFrame(kStep);
    };
    // Frames 0 to 239 play the death on enemies 0 to 11, and the measured frames on enemies 12 to
    // 23. A player's first death therefore falls inside the measurement and must not allocate
    // either.
    for (int n = 0; n < 240; ++n) frame(n);
    ASSERT_EQ(test::CountOneProbeAllocation(), 1) << "the counter must see this program's allocations";
    // Created after the probe, so the probe's own allocation is not counted.
    test::AllocationCounter counter;
    for (int n = 240; n < 480; ++n) frame(n);
    EXPECT_EQ(counter.Stop(), 0);
    // These last checks show that the path and the cameras were really at work, since idle systems
    // would also allocate nothing.
    EXPECT_TRUE(route.IsPlaying());
    EXPECT_EQ(brain.Live(), menuShot.enabled() ? &menuShot : &battleShot);
    EXPECT_GT(camera.fieldOfViewDeg, 0.0f);
}

}  // namespace
}  // namespace sky
