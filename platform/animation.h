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
//     "wrap" is once (the default), loop or clamp; "path" defaults to "";
//     property is one of localPosition, localEulerAngles, localScale, color,
//     active. A key is [time, x, y, z], [time, r, g, b, a] for colours or
//     [time, 0|1] for active; times run from 0 to the clip's length, in order
//     (two keys at one time make a jump). A file that cannot be read reports
//     the file and the field ("animations.json: clips[2].tracks[0].keys[1]:
//     ..."), like the rest of the content, and adds nothing. Clip names are
//     unique across everything a library holds.
//   Animation: the player component. It holds clips by name and a default
//     clip; Play(name) starts a clip from its beginning and stops the others;
//     PlayQueued(name) plays a clip when the current one has ended (at once
//     when none plays); Play() plays the default clip. A clip with wrap
//     "once" samples its last frame when its time is up and stops; "loop"
//     wraps around; "clamp" holds the last frame and counts as playing.
//     GetClipLength(name) gives a clip's length (0 for an unknown name).
//     Unknown names do nothing (Play returns false). A track whose path does
//     not resolve, or a colour track on a node without an Image or Label, is
//     skipped. A clip queued while another is queued replaces it. The queued
//     clip takes over when the current one reaches its length: the end of a
//     once or clamp clip, the end of the current pass of a loop; it starts
//     with the time left over from that frame, so a chain keeps its timing.
//     Deactivating or disabling the player stops it (the pose stays where it
//     is, the queue is dropped); it moves again only when played again.
//
// Timing: players advance by the frame's scaled step (a paused game holds
// every pose) and write their node properties in the Animation phase of the
// frame (after physics), so game code that reads a pose in its update sees
// the pose of the previous frame's sampling. Play() samples the clip's first
// frame at once; a clip played during a frame is first advanced in the frame
// after, as tweens are, so a clip of length L played with a delayed call of L
// ends on the frame that call runs.
//
// Ownership: players point at clips that a library (or the caller) keeps
// alive for as long as the players exist; the library never moves a clip.
//
// Threading: main loop only. Sampling allocates nothing; the first Play
// sizes the player's target list for its largest clip and later plays reuse
// it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/registered_list.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace sky {

class Graphic;

enum class AnimatedProperty { LocalPosition, LocalEulerAngles, LocalScale, Color, Active };
enum class WrapMode { Once, Loop, Clamp };

struct AnimationKey {
    float timeSec = 0.0f;
    glm::vec4 value{0.0f};  // x, y, z (and w for colours); x alone for active flags
};

struct AnimationTrack {
    std::string path;  // below the animated node; "" for the node itself
    AnimatedProperty property = AnimatedProperty::LocalPosition;
    std::vector<AnimationKey> keys;  // in time order

    // The track's value at `timeSec`: linear between keys, stepped for
    // active flags, held before the first and after the last key. A track
    // without keys gives zero.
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
    // Reads clips from JSON text; `source` names the file in errors. All or
    // nothing: on failure the library keeps what it held and `error` says
    // "<source>: <field path>: <what is wrong>".
    bool LoadJson(const std::string& text, const std::string& source, std::string& error);
    // Reads a content file given relative to the resource root
    // ("animations.json"); a missing file is an error like a broken one.
    bool LoadFile(const std::string& relativePath, std::string& error);
    // Adds a clip made in code (tests, generated content). A name the library
    // already holds keeps the clip it has (players may point at it), writes a
    // diagnostic and returns that clip.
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

    // Advances by stepSec of scaled time and writes the clip's values (the
    // animation system calls it once per frame).
    void Sample(float stepSec);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    // What a track writes to: the node (empty when the path did not resolve)
    // and, for colour tracks, its Image or Label.
    struct Target {
        NodeRef node;
        Graphic* graphic = nullptr;
    };

    void Begin(const AnimationClip* clip, float startSec);
    void ResolveTargets();
    void Apply(float atSec);
    long long FrameNow() const;

    const AnimationClip* current = nullptr;
    const AnimationClip* queued = nullptr;
    float timeSec = 0.0f;
    bool playing = false;
    long long startedFrame = -1;  // the frame Begin ran in; that frame does not advance
    // Resolved targets of the current clip's tracks, one per track.
    std::vector<Target> targets;
};

// Runs every active Animation in the Animation phase; one per world, made by
// the world itself, which runs it before the camera brains.
class AnimationSystem : public FrameSystem {
public:
    void RunFrameStep(World& world) override;
    void Register(Animation& animation);
    void Unregister(Animation& animation);
    std::size_t Count() const { return players.Count(); }

private:
    RegisteredList<Animation> players;
};

}  // namespace sky
