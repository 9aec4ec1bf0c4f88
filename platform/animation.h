// Animation players with named clips, keyframe tracks from content.
//
// Provides:
//   AnimationClip: a named clip with a length in seconds, a wrap mode and
//     keyframe tracks. A track drives one property of one node, found by a
//     path of names below the animated node ("" is the node itself):
//     localPosition, localEulerAngles (degrees), localScale, or the colour of
//     an Image or Label on that node (RGBA). Keys are linearly interpolated;
//     before the first key a track holds its first value, after the last key
//     its last value. A track may hold an `active` flag instead (keys of 0/1,
//     stepped): the node is shown while the value is 1.
//   AnimationLibrary: clips by name, read from JSON (content/animations.json):
//       {"clips": [{"name": "Player_Idle_1", "length": 4.0, "wrap": "loop",
//                   "tracks": [{"path": "model", "property": "localEulerAngles",
//                               "keys": [[0, 0, 0, 0], [2, 0, 0, 4], [4, 0, 0, 0]]}]}]}
//     A file that cannot be read reports the file and the field, like the
//     rest of the content.
//   Animation: the player component. It holds clips by name and a default
//     clip; Play(name) starts a clip from its beginning and stops the others;
//     PlayQueued(name) plays a clip when the current one has ended (at once
//     when none plays); Play() plays the default clip. A clip with wrap
//     "once" samples its last frame when its time is up and stops; "loop"
//     wraps around; "clamp" holds the last frame and counts as playing.
//     GetClipLength(name) gives a clip's length (0 for an unknown name).
//
// Timing: players advance by the frame's scaled step and write their node
// properties in the Animation phase of the frame (after physics), so game
// code that reads a pose in its update sees the pose of the previous frame's
// sampling. Play() samples the clip's first frame at once.
//
// Threading: main loop only. Sampling allocates nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/json.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace sky {

enum class AnimatedProperty { LocalPosition, LocalEulerAngles, LocalScale, Color, Active };
enum class WrapMode { Once, Loop, Clamp };

struct AnimationKey {
    float timeSec = 0.0f;
    glm::vec4 value{0.0f};  // x, y, z (and w for colours)
};

struct AnimationTrack {
    std::string path;  // below the animated node; "" for the node itself
    AnimatedProperty property = AnimatedProperty::LocalPosition;
    std::vector<AnimationKey> keys;  // in time order

    // The track's value at `timeSec`.
    glm::vec4 Sample(float timeSec) const;
};

struct AnimationClip {
    std::string name;
    float lengthSec = 0.0f;
    WrapMode wrap = WrapMode::Once;
    std::vector<AnimationTrack> tracks;
};

class AnimationLibrary {
public:
    // Reads clips from JSON text; `source` names the file in errors.
    bool LoadJson(const std::string& text, const std::string& source, std::string& error);
    // Adds a clip made in code (tests, generated content).
    const AnimationClip& Add(AnimationClip clip);
    const AnimationClip* Find(std::string_view name) const;
    std::size_t Count() const { return clips.size(); }

private:
    std::vector<std::unique_ptr<AnimationClip>> clips;
};

class Animation : public Component {
public:
    // The clips this player knows, by name; the first is the default unless
    // defaultClip is set.
    std::vector<const AnimationClip*> clips;
    const AnimationClip* defaultClip = nullptr;
    bool playAutomatically = false;  // play the default clip each time the node becomes active

    bool Play();
    bool Play(std::string_view name);
    void PlayQueued(std::string_view name);
    void Stop();
    bool IsPlaying() const;
    bool IsPlaying(std::string_view name) const;
    float GetClipLength(std::string_view name) const;
    const AnimationClip* GetClip(std::string_view name) const;
    const AnimationClip* Current() const { return current; }
    float TimeSec() const { return timeSec; }

    // Advances by stepSec and writes the clip's values (the animation system
    // calls it once per frame).
    void Sample(float stepSec);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Begin(const AnimationClip* clip);
    void Apply(float atSec);

    const AnimationClip* current = nullptr;
    const AnimationClip* queued = nullptr;
    float timeSec = 0.0f;
    bool playing = false;
    // Resolved target nodes of the current clip's tracks (one per track).
    std::vector<Node*> targets;
};

// Runs every active Animation in the Animation phase; one per world, made by
// the world itself.
class AnimationSystem : public FrameSystem {
public:
    void RunFrameStep(World& world) override;
    void Register(Animation& animation);
    void Unregister(Animation& animation);

private:
    std::vector<Animation*> players;
};

}  // namespace sky
