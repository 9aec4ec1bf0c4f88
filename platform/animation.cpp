/*
 * Reads keyframe clips from JSON into a library and plays them on a node's subtree. A player
 * starts a clip with Begin, which looks up each track's target once and applies the first pose;
 * after that AnimationSystem calls Sample once per frame step to advance the time, write the pose
 * and handle the clip's end. Switching a node on or off can run callbacks that start another clip
 * in the middle of this, so the code rechecks `current` and `playing` after applying a pose.
 */
#include "platform/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/json.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/ui.h"

namespace sky {

// ---------------------------------------------------------------- AnimationTrack

glm::vec4 AnimationTrack::Sample(float atSec) const {
    // The reader refuses a track without keys, but a clip built in code may have one; it samples
    // as zero.
    if (keys.empty()) return glm::vec4(0.0f);
    if (!(atSec > keys.front().timeSec)) return keys.front().value;  // also catches NaN
    // Besides holding the last value, this return guarantees that the search below finds a key, so
    // `after` can be dereferenced.
    if (atSec >= keys.back().timeSec) return keys.back().value;
    // The first key after atSec; the one before it is at or before atSec, so
    // the span between them is never empty.
    auto after = std::upper_bound(keys.begin(), keys.end(), atSec,
                                  [](float t, const AnimationKey& key) { return t < key.timeSec; });
    const AnimationKey& b = *after;
    const AnimationKey& a = *(after - 1);
    // A flag isn't blended: it holds the earlier key's value until the next key's time is reached.
    if (property == AnimatedProperty::Active) return a.value;
    // With keys of 10 at 1 s and 20 at 3 s, sampling at 1.5 s gives a fraction of 0.25 and a value
    // of 12.5.
    const float fraction = (atSec - a.timeSec) / (b.timeSec - a.timeSec);
    return a.value + (b.value - a.value) * fraction;
}

// ---------------------------------------------------------------- AnimationLibrary

namespace {

struct PropertyName {
    const char* name;
    AnimatedProperty property;
    int components;  // values after the time in each key
};

// The reader takes both the accepted spellings and the key size from this table. A new row also
// needs a case in Animation::Apply, and a shape text in ReadTrack if its keys look different.
constexpr PropertyName kProperties[] = {
    {"localPosition", AnimatedProperty::LocalPosition, 3},
    {"localEulerAngles", AnimatedProperty::LocalEulerAngles, 3},
    {"localScale", AnimatedProperty::LocalScale, 3},
    {"color", AnimatedProperty::Color, 4},
    {"active", AnimatedProperty::Active, 1},
};

struct WrapName {
    const char* name;
    WrapMode wrap;
};

constexpr WrapName kWraps[] = {{"once", WrapMode::Once}, {"loop", WrapMode::Loop}, {"clamp", WrapMode::Clamp}};

// Shortens a number for error messages: std::to_string gives "1.500000", which becomes "1.5". For
// "100.000000" the point stops the trimming of zeros, so the result is "100" and not "1".
std::string Number(double value) {
    std::string text = std::to_string(value);
    while (text.size() > 1 && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// Reads one animations file, stopping at the first problem, which it keeps as
// "<source>: <field path>: <what is wrong>".
class ClipReader {
public:
    explicit ClipReader(const std::string& sourceName) : source(sourceName) {}

    // Returns false so that a check can report and leave in one statement. The first message is
    // kept; later ones are dropped.
    bool Fail(const std::string& field, const std::string& what) {
        if (error.empty()) error = source + ": " + (field.empty() ? std::string() : field + ": ") + what;
        return false;
    }

    // On failure `out` may already hold the clips read before the bad one, so the caller must
    // discard it.
    bool ReadFile(const std::string& text, std::vector<AnimationClip>& out) {
        Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (root.is_discarded()) return Fail("", "not valid JSON");
        if (!root.is_object()) return Fail("", "expected an object");
        auto clips = root.find("clips");
        if (clips == root.end()) return Fail("clips", "missing");
        if (!clips->is_array()) return Fail("clips", "expected an array");
        for (size_t i = 0; i < clips->size(); ++i) {
            AnimationClip clip;
            if (!ReadClip((*clips)[i], "clips[" + std::to_string(i) + "]", clip)) return false;
            out.push_back(std::move(clip));
        }
        return true;
    }

    std::string error;

private:
    static std::string Join(const std::string& path, const char* name) { return path + "." + name; }

    bool ReadClip(const Json& entry, const std::string& path, AnimationClip& clip) {
        if (!entry.is_object()) return Fail(path, "expected an object");

        auto name = entry.find("name");
        if (name == entry.end()) return Fail(Join(path, "name"), "missing");
        if (!name->is_string()) return Fail(Join(path, "name"), "expected a string");
        clip.name = name->get<std::string>();
        if (clip.name.empty()) return Fail(Join(path, "name"), "must not be empty");

        auto length = entry.find("length");
        if (length == entry.end()) return Fail(Join(path, "length"), "missing");
        if (!length->is_number()) return Fail(Join(path, "length"), "expected a number of seconds");
        const double lengthSec = length->get<double>();
        // Checked as a double, before the narrowing to float. A length of zero passes, and
        // playback has to cope with it.
        if (!std::isfinite(lengthSec) || lengthSec > 1e6)
            return Fail(Join(path, "length"), "must be a finite number of seconds");
        if (lengthSec < 0.0) return Fail(Join(path, "length"), "must not be negative");
        clip.lengthSec = static_cast<float>(lengthSec);

        auto wrap = entry.find("wrap");
        // The wrap field is optional: without it the clip keeps the mode it was constructed with.
        if (wrap != entry.end()) {
            if (!wrap->is_string()) return Fail(Join(path, "wrap"), "expected a string");
            const std::string text = wrap->get<std::string>();
            bool known = false;
            for (const auto& w : kWraps)
                if (text == w.name) {
                    clip.wrap = w.wrap;
                    known = true;
                }
            if (!known) return Fail(Join(path, "wrap"), "\"" + text + "\" is not one of once, loop, clamp");
        }

        auto tracks = entry.find("tracks");
        if (tracks == entry.end()) return Fail(Join(path, "tracks"), "missing");
        if (!tracks->is_array()) return Fail(Join(path, "tracks"), "expected an array");
        clip.tracks.reserve(tracks->size());
        for (size_t i = 0; i < tracks->size(); ++i) {
            AnimationTrack track;
            if (!ReadTrack((*tracks)[i], Join(path, "tracks") + "[" + std::to_string(i) + "]", clip.lengthSec, track))
                return false;
            clip.tracks.push_back(std::move(track));
        }
        return true;
    }

    bool ReadTrack(const Json& entry, const std::string& path, float lengthSec, AnimationTrack& track) {
        if (!entry.is_object()) return Fail(path, "expected an object");

        auto nodePath = entry.find("path");
        if (nodePath != entry.end()) {
            if (!nodePath->is_string()) return Fail(Join(path, "path"), "expected a string");
            track.path = nodePath->get<std::string>();
        }

        auto property = entry.find("property");
        if (property == entry.end()) return Fail(Join(path, "property"), "missing");
        if (!property->is_string()) return Fail(Join(path, "property"), "expected a string");
        const std::string propertyText = property->get<std::string>();
        const PropertyName* found = nullptr;
        for (const auto& p : kProperties)
            if (propertyText == p.name) found = &p;
        if (!found) {
            std::string allowed;
            for (const auto& p : kProperties) allowed += (allowed.empty() ? "" : ", ") + std::string(p.name);
            return Fail(Join(path, "property"),
                        "unknown property \"" + propertyText + "\" (expected one of " + allowed + ")");
        }
        track.property = found->property;

        auto keys = entry.find("keys");
        if (keys == entry.end()) return Fail(Join(path, "keys"), "missing");
        if (!keys->is_array()) return Fail(Join(path, "keys"), "expected an array");
        if (keys->empty()) return Fail(Join(path, "keys"), "needs at least one key");
        track.keys.reserve(keys->size());
        // One more than the component count, for the time that leads each key: a colour key has 5
        // numbers, a position key 4.
        const size_t arity = static_cast<size_t>(found->components) + 1;
        for (size_t i = 0; i < keys->size(); ++i) {
            const std::string keyPath = Join(path, "keys") + "[" + std::to_string(i) + "]";
            const Json& key = (*keys)[i];
            const std::string shape = found->property == AnimatedProperty::Active  ? "[time, 0 or 1]"
                                      : found->property == AnimatedProperty::Color ? "[time, r, g, b, a]"
                                                                                   : "[time, x, y, z]";
            if (!key.is_array() || key.size() != arity)
                return Fail(keyPath, "expected " + std::to_string(arity) + " numbers " + shape +
                                         (key.is_array() ? ", got " + std::to_string(key.size()) : std::string()));
            // Five slots fit the widest key, a colour's. A property with more than four components
            // would overrun this array.
            double numbers[5] = {};
            for (size_t n = 0; n < arity; ++n) {
                if (!key[n].is_number())
                    return Fail(keyPath, "expected " + std::to_string(arity) + " numbers " + shape);
                numbers[n] = key[n].get<double>();
                if (!std::isfinite(numbers[n]) || std::fabs(numbers[n]) > 1e9)
                    return Fail(keyPath, "expected finite numbers");
            }
            AnimationKey parsed;
            parsed.timeSec = static_cast<float>(numbers[0]);
            if (numbers[0] < 0.0) return Fail(keyPath, "time " + Number(numbers[0]) + " is negative");
            // Both sides are floats, so a key at the clip's very end passes. As a double, 0.7
            // would be greater than a length of 0.7 rounded to float, and the key would be
            // refused.
            if (parsed.timeSec > lengthSec)
                return Fail(keyPath, "time " + Number(numbers[0]) + " is past the clip's length " + Number(lengthSec));
            // Equal times are allowed: two inner keys at the same moment make a jump, and Sample
            // takes the later one from that moment on. Descending times would break its binary
            // search.
            if (!track.keys.empty() && parsed.timeSec < track.keys.back().timeSec)
                return Fail(keyPath, "time " + Number(numbers[0]) + " comes before the previous key's " +
                                         Number(track.keys.back().timeSec) + " (keys must be in time order)");
            for (size_t n = 1; n < arity; ++n) parsed.value[static_cast<int>(n - 1)] = static_cast<float>(numbers[n]);
            if (found->property == AnimatedProperty::Active && parsed.value.x != 0.0f && parsed.value.x != 1.0f)
                return Fail(keyPath, "an active flag is 0 or 1");
            track.keys.push_back(parsed);
        }
        return true;
    }

    // A reference, not a copy: the name passed in must outlive the reader.
    const std::string& source;
};

}  // namespace

// Loads all of a file's clips or none: they gather in a local list and join the library only after
// every name has been checked. `error` is written only on failure.
bool AnimationLibrary::LoadJson(const std::string& text, const std::string& source, std::string& error) {
    ClipReader reader(source);
    std::vector<AnimationClip> parsed;
    bool ok = reader.ReadFile(text, parsed);
    for (size_t i = 0; ok && i < parsed.size(); ++i) {
        const std::string field = "clips[" + std::to_string(i) + "].name";
        // Looks only at the clips before this one, so the repeat is reported: if clips 0 and 2
        // share a name, the message points to clips[2].name.
        const bool inFile = std::any_of(parsed.begin(), parsed.begin() + static_cast<std::ptrdiff_t>(i),
                                        [&](const AnimationClip& c) { return c.name == parsed[i].name; });
        if (inFile) ok = reader.Fail(field, "\"" + parsed[i].name + "\" appears twice");
        else if (Find(parsed[i].name)) ok = reader.Fail(field, "\"" + parsed[i].name + "\" is already loaded");
    }
    if (!ok) {
        error = reader.error;
        return false;
    }
    clips.reserve(clips.size() + parsed.size());
    // Each clip gets its own heap allocation, so pointers handed out by Find or Add stay valid
    // when the vector grows. Players keep such raw pointers.
    for (auto& clip : parsed) clips.push_back(std::make_unique<AnimationClip>(std::move(clip)));
    return true;
}

bool AnimationLibrary::LoadFile(const std::string& relativePath, std::string& error) {
    auto path = Resources::Resolve(relativePath);
    auto text = path ? ReadWholeFile(*path) : std::nullopt;
    // A path that doesn't resolve and a file that can't be read end in the same message.
    if (!text) {
        error = relativePath + ": file is missing";
        return false;
    }
    return LoadJson(*text, relativePath, error);
}

// For a name already held, the caller gets the earlier clip, whose content may differ from the one
// passed in. LoadJson, by contrast, refuses the whole file.
const AnimationClip& AnimationLibrary::Add(AnimationClip clip) {
    for (const auto& held : clips)
        if (held->name == clip.name) {
            Debug::Diagnostic(LogLevel::Warning,
                              "animation clip \"" + clip.name + "\" is already defined; the first one stays");
            return *held;
        }
    clips.push_back(std::make_unique<AnimationClip>(std::move(clip)));
    return *clips.back();
}

const AnimationClip* AnimationLibrary::Find(std::string_view name) const {
    for (const auto& clip : clips)
        if (clip->name == name) return clip.get();
    return nullptr;
}

// ---------------------------------------------------------------- Animation

const AnimationClip* Animation::GetClip(std::string_view name) const {
    // The list may hold null entries, which are skipped here and in the other loops over it.
    for (const AnimationClip* clip : clips)
        if (clip && clip->name == name) return clip;
    return nullptr;
}

// An unknown name gives 0, the same as an empty clip; use GetClip to tell them apart.
float Animation::GetClipLength(std::string_view name) const {
    const AnimationClip* clip = GetClip(name);
    return clip ? clip->lengthSec : 0.0f;
}

bool Animation::Play() {
    const AnimationClip* clip = defaultClip;
    // Without a default clip, the first non-null entry of the list is played.
    for (size_t i = 0; !clip && i < clips.size(); ++i) clip = clips[i];
    if (!clip) return false;
    Begin(clip, 0.0f);
    return true;
}

bool Animation::Play(std::string_view name) {
    const AnimationClip* clip = GetClip(name);
    // An unknown name leaves whatever is playing, and its queue, untouched.
    if (!clip) return false;
    Begin(clip, 0.0f);
    return true;
}

void Animation::PlayQueued(std::string_view name) {
    const AnimationClip* clip = GetClip(name);
    if (!clip) return;
    // A clamped clip resting on its last frame still counts as playing, but it has nothing left to
    // wait for, so the new clip starts at once.
    const bool ended = !playing || !current || (current->wrap == WrapMode::Clamp && timeSec >= current->lengthSec);
    if (ended) {
        Begin(clip, 0.0f);
    } else {
        // There is one slot, so a second call replaces the first. A looping clip finishes its
        // current pass before handing over.
        queued = clip;
    }
}

// Leaves the nodes in the pose they have; nothing is rewound.
void Animation::Stop() {
    playing = false;
    queued = nullptr;
}

bool Animation::IsPlaying() const { return playing && current; }

bool Animation::IsPlaying(std::string_view name) const { return IsPlaying() && current->name == name; }

long long Animation::FrameNow() const {
    World* w = node().world();
    return w ? w->time().FrameCount() : -1;
}

// Apply comes last because its callbacks may start another clip; any state set after it would
// overwrite that clip's. Clearing `queued` means a direct Play also cancels a waiting clip.
void Animation::Begin(const AnimationClip* clip, float startSec) {
    current = clip;
    queued = nullptr;
    timeSec = startSec;
    playing = true;
    startedFrame = FrameNow();
    ResolveTargets();
    Apply(timeSec);
}

void Animation::ResolveTargets() {
    targets.clear();
    // Sized once for the largest clip, so that playing another clip later
    // (an enemy's death after its idle) reuses the list.
    size_t mostTracks = current->tracks.size();
    for (const AnimationClip* clip : clips)
        if (clip) mostTracks = std::max(mostTracks, clip->tracks.size());
    targets.reserve(mostTracks);
    // Targets are looked up once per start, so a node added or renamed during playback isn't
    // noticed until the next Begin.
    for (const AnimationTrack& track : current->tracks) {
        Target target;
        if (Node* found = node().Find(track.path)) {
            target.node = found->Ref();
            if (track.property == AnimatedProperty::Color) {
                target.graphic = found->GetComponent<Graphic>();
                if (!target.graphic) target.node = NodeRef();  // nothing to colour
            }
        }
        // Pushed even when nothing was found: Apply pairs tracks and targets by index, so leaving
        // one out would shift the rest onto wrong nodes.
        targets.push_back(std::move(target));
    }
}

void Animation::Apply(float atSec) {
    const AnimationClip* clip = current;
    const size_t count = std::min(clip->tracks.size(), targets.size());
    for (size_t i = 0; i < count; ++i) {
        Node* target = targets[i].node.Get();
        if (!target) continue;
        const AnimationTrack& track = clip->tracks[i];
        const glm::vec4 value = track.Sample(atSec);
        switch (track.property) {
            case AnimatedProperty::LocalPosition: target->localPosition = glm::vec3(value); break;
            case AnimatedProperty::LocalEulerAngles: target->SetLocalEulerAngles(glm::vec3(value)); break;
            case AnimatedProperty::LocalScale: target->localScale = glm::vec3(value); break;
            // The graphic was found along with the node: ResolveTargets empties the node reference
            // of a colour track that has none.
            case AnimatedProperty::Color: targets[i].graphic->color = value; break;
            case AnimatedProperty::Active:
                target->SetActive(value.x >= 0.5f);
                // Showing or hiding runs other components' callbacks, which may
                // have played another clip on this player.
                if (current != clip) return;
                break;
        }
    }
}

void Animation::Sample(float stepSec) {
    if (!playing || !current) return;
    if (startedFrame == FrameNow()) stepSec = 0.0f;  // played during this frame: first moves on the next
    // A zero or negative step doesn't move the time, but the pose is still applied below.
    if (stepSec > 0.0f) timeSec += stepSec;
    // A frame may cross the end of a clip and hand over to the queued one;
    // the bound only matters for chains of empty clips.
    for (int handovers = 0; handovers < 8; ++handovers) {
        const AnimationClip* clip = current;
        const float lengthSec = clip->lengthSec;
        // A time within the epsilon of the end counts as the end, so rounding in the summed steps
        // doesn't cost an extra frame.
        if (timeSec + static_cast<float>(kTimeEpsilonSec) < lengthSec) {
            Apply(timeSec);
            return;
        }
        // The time past the end goes to the next clip: a 1 s clip at 0.95 s with a 0.1 s step
        // leaves 0.05 s. The maximum covers an end reached slightly early through the epsilon.
        const float leftOverSec = std::max(0.0f, timeSec - lengthSec);
        if (clip->wrap == WrapMode::Loop && !queued) {
            // A long frame may span several passes: 4.5 s in a 2 s clip becomes 0.5 s. A zero
            // length is kept from fmod, which would return NaN.
            timeSec = lengthSec > 0.0f ? std::fmod(timeSec, lengthSec) : 0.0f;
            Apply(timeSec);
            return;
        }
        // Pinning the time to the end shows the exact last pose and keeps a clamped clip from
        // piling up time while it rests.
        timeSec = lengthSec;
        Apply(lengthSec);
        if (current != clip || !playing) return;  // the frame's callbacks took over
        // Only a Once clip stops here; a Clamp clip goes on playing at its end. If a clip is
        // queued, Begin sets the flag again.
        if (clip->wrap == WrapMode::Once) playing = false;
        if (!queued) return;
        const AnimationClip* next = queued;
        // The next pass of the loop deals with a remainder longer than the new clip: 0.3 s into a
        // 0.2 s Once clip ends that one in the same frame.
        Begin(next, leftOverSec);
        if (current != next || !playing) return;
    }
}

void Animation::OnEnable() {
    // Registering needs a world, so a player must be enabled inside one. It comes before Play,
    // whose first pose may already run callbacks.
    node().world()->animations().Register(*this);
    if (playAutomatically) Play();
}

void Animation::OnDisable() {
    // Playback doesn't resume when the player is enabled again: it starts afresh if
    // playAutomatically is set, and otherwise waits for a Play call.
    Stop();
    if (World* w = node().world()) w->animations().Unregister(*this);
}

// ---------------------------------------------------------------- AnimationSystem

void AnimationSystem::RunFrameStep(World& world) {
    const float stepSec = world.time().DeltaTime();
    // Sampling an active flag can enable or disable other players, which then call Register or
    // Unregister while this walk is under way.
    players.ForEach([stepSec](Animation& player) { player.Sample(stepSec); });
}

void AnimationSystem::Register(Animation& animation) { players.Add(animation); }

void AnimationSystem::Unregister(Animation& animation) { players.Remove(animation); }

}  // namespace sky
