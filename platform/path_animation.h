// Path animations: a node carried along a designer-made Catmull-Rom path.
//
// Provides:
//   CatmullRomPath: a curve through waypoints (open, or closed back to its
//     first point), evaluated by arc length so a constant time step moves a
//     constant distance. `resolution` is the number of segments each span
//     between two waypoints is divided into for the length table.
//   PathAnimation: a component that moves its node along a path once or in
//     loops over durationSec, with a playback speed factor (`timeScale`; 2
//     runs twice as fast, 0 holds still) that may change at any time.
//     Waypoints are in the space of the node's parent, or in world space.
//     With orientToPath the node turns to face along the path (full 3D
//     orientation, world up as up). Restart() goes back to the beginning and
//     plays. It runs in the tween phase of the frame.
//   Tweens::Path: a one-off path tween of any node, from where the node
//     stands through the given points (world space), for a start-up move.
//
// Units: world units, seconds.
//
// Threading: main loop only. Running paths allocates nothing.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "platform/scene.h"
#include "platform/tween.h"

namespace sky {

class CatmullRomPath {
public:
    CatmullRomPath() = default;
    CatmullRomPath(std::vector<glm::vec3> waypoints, bool closed, int resolution = 10);

    // The point at fraction `t` (0 to 1) of the path's length.
    glm::vec3 PointAt(float t) const;
    // The unit direction of travel at fraction `t`.
    glm::vec3 DirectionAt(float t) const;
    float Length() const { return totalLength; }
    bool Empty() const { return points.size() < 2; }

private:
    glm::vec3 Evaluate(int span, float u) const;
    std::vector<glm::vec3> points;
    bool isClosed = false;
    std::vector<float> cumulative;  // arc length at each table sample
    std::vector<float> sampleSpan;  // span index + local parameter of each sample, packed as span + u
    float totalLength = 0.0f;
};

class PathAnimation : public Component {
public:
    enum class Space { Parent, World };

    std::vector<glm::vec3> waypoints;
    Space space = Space::Parent;
    bool closed = true;
    int resolution = 10;
    float durationSec = 10.0f;  // one pass at timeScale 1
    int loops = -1;             // -1: forever
    bool orientToPath = true;
    bool autoPlay = false;      // start when the node first becomes active
    Ease ease = Ease::Linear;
    float timeScale = 1.0f;     // the playback speed factor

    void Restart();
    void Pause();
    void Play();
    bool IsPlaying() const { return playing; }
    float ElapsedSec() const { return elapsedSec; }

    // Advances by the frame's scaled step (the path system calls it).
    void Step(float stepSec);
    // Places the node at fraction t (0 to 1) of the path.
    void Apply(float t);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Build();
    CatmullRomPath path;
    bool built = false;
    bool playing = false;
    float elapsedSec = 0.0f;
    int loopsDone = 0;
};

// Runs every playing PathAnimation; one per world, made by the world.
class PathSystem {
public:
    void Step(float stepSec);
    void Register(PathAnimation& path);
    void Unregister(PathAnimation& path);

private:
    std::vector<PathAnimation*> paths;
};

struct PathOptions {
    float durationSec = 1.0f;
    int resolution = 10;
    bool orientToPath = true;
    Ease ease = kDefaultEase;
};

// Moves `node` from where it stands through `worldPoints` once.
Tween PathTween(Node& node, std::vector<glm::vec3> worldPoints, PathOptions options);

}  // namespace sky
