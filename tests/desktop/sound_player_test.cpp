// The sound player on SDL's dummy audio device: which clips the AudioLog's
// events leave playing, how loud and on which side, and what happens with
// missing clips, lost events and no device at all.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine_settings.h"
#include "platform/log.h"
#include "platform/sdl/sound.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "tests/common/battle_fixture.h"
#include "tests/common/temp_content_root.h"

namespace sky::test {
namespace {

// A 16-bit mono WAV of a quiet tone, long enough (seconds) that it is still
// playing while the test looks.
std::string ToneWav(double seconds) {
    constexpr std::uint32_t kRate = 22050;
    // The sample count sets both sizes in the header: 5.0 seconds give 110250 samples, so 220500
    // bytes of data at two bytes each.
    const auto samples = static_cast<std::uint32_t>(seconds * kRate);
    std::string wav;
    // WAV fields are little-endian, so the lowest byte goes first whatever the byte order of the
    // machine.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        wav.push_back(static_cast<char>(v & 0xff));
        wav.push_back(static_cast<char>(v >> 8));
    };
    wav += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: the remaining 36 bytes of the header plus
    // the data.
    u32(36 + samples * 2);
    wav += "WAVEfmt ";
    // The format chunk: 16 bytes long, PCM, one channel, then the sample rate, the bytes per
    // second, the bytes per sample frame and the bits per sample. The rate, frame size and bit
    // depth have to agree with the samples written below.
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(samples * 2);
    // A square wave that changes sign every 25 samples, so one period is 50 samples, or 441 Hz at
    // this rate. The cast keeps the two's complement bits: -2000 is written as 63536.
    for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i / 25) % 2 ? 2000 : -2000));
    return wav;
}

// Gives each test a content folder with two playable clips and a broken one, and a world with a
// camera to listen from. Tests record events into the world's AudioLog, and a SoundPlayer acts on
// them only when its Update is called.
class SoundPlayerTest : public ::testing::Test {
protected:
    SoundPlayerTest() {
        // Set before any test opens a player, because SDL picks its audio driver when the audio is
        // initialised.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        content.Write("Sounds/hum.wav", ToneWav(5.0));
        content.Write("Sounds/tick.wav", ToneWav(5.0));
        content.Write("Sounds/broken.wav", "RIFF not a wave at all");
        camera.AddComponent<Camera>();
        world.LoadScene();
    }
    ~SoundPlayerTest() override { unsetenv("SDL_AUDIODRIVER"); }

    void Record(AudioEvent::Kind kind, const std::string& clip, glm::vec3 position = glm::vec3(0.0f),
                float volume = 1.0f, bool loop = false) {
        world.Service<AudioLog>().Record(kind, clip, position, volume, loop);
    }

    TempContentRoot content;
    World world;
    // Initialised from world, so it has to stay declared after it.
    Node& camera = world.Root().CreateChild("camera");
};

TEST_F(SoundPlayerTest, StartedLoopsPlayUntilStoppedAndOneShotsPlayBesideThem) {
    SoundPlayer player;
    ASSERT_TRUE(player.Open());
    Record(AudioEvent::Kind::Start, "hum", glm::vec3(0.0f), 1.0f, /*loop=*/true);
    Record(AudioEvent::Kind::OneShot, "tick");
    player.Update(world);
    EXPECT_TRUE(player.IsPlaying("hum"));
    EXPECT_TRUE(player.IsPlaying("tick"));

    Record(AudioEvent::Kind::Stop, "hum");
    player.Update(world);
    EXPECT_FALSE(player.IsPlaying("hum"));
    EXPECT_TRUE(player.IsPlaying("tick")) << "stopping one clip leaves the others";

    // Each event plays once: a later Update with nothing new starts nothing.
    const int plays = player.PlaysStarted();
    player.Update(world);
    EXPECT_EQ(player.PlaysStarted(), plays);

    // Started twice, both loops stop on one Stop.
    Record(AudioEvent::Kind::Start, "hum", glm::vec3(0.0f), 1.0f, true);
    // Both starts reach the player in the same Update, so two channels loop the same clip; a Stop
    // that ended only the first would leave "hum" playing.
    Record(AudioEvent::Kind::Start, "hum", glm::vec3(0.0f), 1.0f, true);
    player.Update(world);
    Record(AudioEvent::Kind::Stop, "hum");
    player.Update(world);
    EXPECT_FALSE(player.IsPlaying("hum"));
}

TEST_F(SoundPlayerTest, VolumeFallsWithDistanceFromTheCameraAndThePanFollowsTheSide) {
    SoundPlayer player;
    ASSERT_TRUE(player.Open());
    // The camera stands away from the origin so that the results must depend on the offset from
    // it: a sound at the camera has x = 100 in the world and must still be centred.
    camera.SetPosition({100.0f, 0.0f, 0.0f});
    struct Case {
        glm::vec3 offset;
        float volume;
        // Gain and pan are checked against bands, not exact values. For the offset (30, 0, 30) the
        // sideways share of the direction is 30 / 42.4, about 0.71, which lies within 0.6 to 0.8.
        float gainLow, gainHigh;
        float panLow, panHigh;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, 1.0f, 0.999f, 1.0f, -0.001f, 0.001f},      // at the camera: full, centred
        {{0.0f, 0.0f, 0.0f}, 0.5f, 0.499f, 0.501f, -0.001f, 0.001f},    // the event's own volume
        {{0.0f, 0.0f, 500.0f}, 1.0f, 0.015f, 0.025f, -0.001f, 0.001f},  // ~2 % at 500 units, ahead
        {{40.0f, 0.0f, 0.0f}, 1.0f, 0.5f, 0.9f, 0.999f, 1.0f},          // to the right
        {{-40.0f, 0.0f, 0.0f}, 1.0f, 0.5f, 0.9f, -1.0f, -0.999f},       // to the left
        {{30.0f, 0.0f, 30.0f}, 1.0f, 0.3f, 0.9f, 0.6f, 0.8f},           // ahead and to the right
    };
    for (const Case& c : cases) {
        Record(AudioEvent::Kind::OneShot, "tick", camera.Position() + c.offset, c.volume);
        player.Update(world);
        auto placement = player.LastPlacement("tick");
        ASSERT_TRUE(placement.has_value());
        SCOPED_TRACE(::testing::Message() << c.offset.x << "," << c.offset.z);
        EXPECT_GE(placement->gain, c.gainLow);
        EXPECT_LE(placement->gain, c.gainHigh);
        EXPECT_GE(placement->pan, c.panLow);
        EXPECT_LE(placement->pan, c.panHigh);
    }
}

TEST_F(SoundPlayerTest, AMissingOrBrokenClipIsReportedOnceAndTheOthersStillPlay) {
    LogCapture log;
    SoundPlayer player;
    ASSERT_TRUE(player.Open());
    // Three rounds make nine events that cannot play: a clip without a file, a file that is no
    // real WAV, and a name that leads out of the folder. Each name may appear in one log line
    // only, and the single "tick" must be the only play counted.
    for (int i = 0; i < 3; ++i) {
        Record(AudioEvent::Kind::OneShot, "nowhere");
        Record(AudioEvent::Kind::Start, "broken", glm::vec3(0.0f), 1.0f, true);
        Record(AudioEvent::Kind::OneShot, "../outside");
    }
    Record(AudioEvent::Kind::OneShot, "tick");
    player.Update(world);
    EXPECT_TRUE(player.IsPlaying("tick"));
    EXPECT_FALSE(player.IsPlaying("nowhere"));
    EXPECT_EQ(player.PlaysStarted(), 1);
    for (const char* clip : {"nowhere", "broken", "../outside"}) {
        const auto lines = std::count_if(log.Lines().begin(), log.Lines().end(), [&](const LogCapture::Line& line) {
            return line.text.find(clip) != std::string::npos;
        });
        EXPECT_EQ(lines, 1) << clip;
    }
}

TEST_F(SoundPlayerTest, EventsThatFellOutOfTheLogAreCountedAsSkippedAndTheRestPlay) {
    SoundPlayer player;
    ASSERT_TRUE(player.Open());
    // An Update on the still empty log comes first, so what is counted as skipped can only be
    // events recorded after it.
    player.Update(world);
    // With the Start below, kCapacity + 11 events are recorded between two Updates. The log keeps
    // the newest kCapacity, so the 11 oldest are lost, all of them Stops, and the Start survives
    // as the last one.
    for (std::size_t i = 0; i < AudioLog::kCapacity + 10; ++i) Record(AudioEvent::Kind::Stop, "hum");
    Record(AudioEvent::Kind::Start, "hum", glm::vec3(0.0f), 1.0f, true);
    player.Update(world);
    EXPECT_EQ(player.EventsSkipped(), 11u);
    EXPECT_TRUE(player.IsPlaying("hum"));
}

TEST_F(SoundPlayerTest, MutingPausesWhatPlaysAndWhatStartsUntilUnmuted) {
    SoundPlayer player;
    ASSERT_TRUE(player.Open());
    Record(AudioEvent::Kind::Start, "hum", glm::vec3(0.0f), 1.0f, true);
    player.Update(world);
    player.SetMuted(true);
    Record(AudioEvent::Kind::OneShot, "tick");
    player.Update(world);
    // Mix_Paused(-1) counts the paused channels: "hum", which was playing when the mute came, and
    // "tick", which started under it.
    EXPECT_EQ(Mix_Paused(-1), 2);
    player.SetMuted(false);
    EXPECT_EQ(Mix_Paused(-1), 0);
    EXPECT_TRUE(player.IsPlaying("hum"));
}

TEST_F(SoundPlayerTest, MasterVolumeFollowsTheListener) {
    SoundPlayer player;
    ASSERT_TRUE(player.Open());
    for (float volume : {0.0f, 0.5f, 1.0f}) {
        AudioListener::SetVolume(volume);
        player.Update(world);
        // A volume of -1 only asks for the master volume and changes nothing. The mixer works in
        // whole steps up to MIX_MAX_VOLUME, hence the tolerance of one step.
        EXPECT_NEAR(Mix_MasterVolume(-1), volume * MIX_MAX_VOLUME, 1.0f);
    }
    // The listener's volume is static and outlives the test, so it is set back to full for those
    // that follow.
    AudioListener::SetVolume(1.0f);
}

TEST_F(SoundPlayerTest, TheListenersPauseSilencesEverySoundAndLiftingItBringsBackTheVolumeSet) {
    SoundPlayer player;
    ASSERT_TRUE(player.Open());
    AudioListener::SetVolume(0.5f);
    AudioListener::SetPause(true);
    player.Update(world);
    // The pause acts on the mixer's volume alone; the listener's own 0.5 stays, and that is what
    // the next Update after the pause returns to.
    EXPECT_EQ(Mix_MasterVolume(-1), 0);
    EXPECT_EQ(AudioListener::GetVolume(), 0.5f) << "the player's volume is kept";
    AudioListener::SetPause(false);
    player.Update(world);
    EXPECT_NEAR(Mix_MasterVolume(-1), 0.5f * MIX_MAX_VOLUME, 1.0f);
    AudioListener::SetVolume(1.0f);
}

class SoundInBattleTest : public BattleFixture {};

TEST_F(SoundInBattleTest, TheBattlesClipsAreTheContentsFilesAndTheGunLoopsWhileFireIsHeld) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    LogCapture log;
    SoundPlayer sound;
    ASSERT_TRUE(sound.Open());
    StartBattle();
    // The player is updated after every frame, as events wait in a log of limited size and the
    // checks below need the sounds as they stand at the last frame.
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            Frame();
            sound.Update(world());
        }
    };
    frames(60);
    EXPECT_TRUE(sound.IsPlaying("engine_hum"));
    std::string error;
    ASSERT_TRUE(Press(NodeAt("Canvas/gameMenu/fireBtn"), error)) << error;
    frames(30);
    const std::string gun = player().shootSound->clip;
    EXPECT_TRUE(sound.IsPlaying(gun)) << gun;
    ASSERT_TRUE(Release(NodeAt("Canvas/gameMenu/fireBtn"), error)) << error;
    frames(30);
    EXPECT_FALSE(sound.IsPlaying(gun)) << "the loop stops with the trigger";
    // The engine and the gun account for two starts, so at least one more must have happened.
    EXPECT_GT(sound.PlaysStarted(), 2);
    EXPECT_FALSE(log.ContainsPart("Sound:")) << "every clip the battle sounds has its file";
    unsetenv("SDL_AUDIODRIVER");
}

TEST(SoundPlayerWithoutDevice, IsOffAndIgnoresEverything) {
    // SDL has no driver of this name, so Open fails on any machine, with or without a sound card.
    // The calls after it must then be harmless: the event recorded is never played.
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
    LogCapture log;
    World world;
    SoundPlayer player;
    EXPECT_FALSE(player.Open());
    EXPECT_FALSE(player.IsOn());
    EXPECT_TRUE(log.ContainsPart("sound is off"));
    world.Service<AudioLog>().Record(AudioEvent::Kind::OneShot, "tick", glm::vec3(0.0f), 1.0f, false);
    player.Update(world);
    player.SetMuted(true);
    EXPECT_FALSE(player.IsPlaying("tick"));
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace sky::test
