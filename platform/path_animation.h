// Path animations: a node carried along a designer-made Catmull-Rom path.
//
// Provides:
//   CatmullRomPath: a curve through waypoints (open, or closed back to its
//     first point), evaluated by arc length so a constant time step moves a
//     constant distance. It is the centripetal Catmull-Rom spline: it passes
//     through every waypoint and does not loop or cusp where a short span
//     meets a long one. An open path's ends get mirrored phantom neighbours,
//     so it leaves and arrives along its first and last span. `resolution`
//     is the number of segments each span between two waypoints is divided
//     into for the length table (1 to 1000); positions between table entries
//     are refined on the curve, so even a coarse table gives an even pace.
//     A waypoint repeated in a row counts once. Fewer than two distinct
//     waypoints make an empty path that stays at its one point (or the
//     origin).
//   PathAnimation: a component that moves its node along a path once or in
//     loops over durationSec, with a playback speed factor (`timeScale`; 2
//     runs twice as fast, 0 holds still, negative counts as 0) that may
//     change at any time and acts from that frame on. Waypoints are in the
//     space of the node's parent, or in world space. With orientToPath the
//     node turns to face along the path (full 3D orientation, world up as
//     up). Restart() goes back to the beginning, places the node there at
//     once and plays (a spawn point restarts its path for each enemy it
//     sends). loops counts passes (0 counts as 1, -1 is forever); each pass
//     starts again from the beginning, and a finished animation holds the
//     end of the path. Disabling or deactivating it holds it where it is;
//     enabling it again carries on. The path is built when the component
//     wakes, and again by Restart() when waypoints, closed or resolution
//     have changed since; to change them mid-run call Rebuild().
//     It runs in the tween phase of the frame, right after the tweens, and as
//     with tweens a path restarted during a frame first moves in the next.
//   PathTween: a one-off path tween of any node, from where the node stands
//     when the tween first runs through the given points (world space), once,
//     for a start-up move. It ends silently if the node is destroyed.
//
// Units: world units, seconds.
//
// Threading: main loop only. Running paths allocates nothing; building one
// (waking, Rebuild, PathTween) does.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "platform/registered_list.h"
#include "platform/scene.h"
#include "platform/tween.h"

namespace sky {

class CatmullRomPath {
public:
    CatmullRomPath() = default;
    CatmullRomPath(std::vector<glm::vec3> waypoints, bool closed, int resolution = 10);

    // The point at fraction `t` of the path's length (0 to 1; outside that a
    // closed path wraps around and an open one holds its end).
    glm::vec3 PointAt(float t) const;
    // The unit direction of travel at fraction `t` (+Z for an empty path).
    glm::vec3 DirectionAt(float t) const;
    float Length() const { return totalLength; }
    bool Empty() const { return points.size() < 2; }
    bool Closed() const { return isClosed; }
    // The waypoints the curve runs through (repeats dropped).
    const std::vector<glm::vec3>& Waypoints() const { return points; }

private:
    int SpanCount() const;
    // One span as a cubic in its local parameter u (0 to 1).
    struct Cubic {
        glm::vec3 a, b, c, d;  // a + b u + c u^2 + d u^3
    };
    glm::vec3 Control(int index) const;
    Cubic SpanCubic(int span) const;
    glm::vec3 Evaluate(int span, float u) const;
    glm::vec3 Derivative(int span, float u) const;
    // The length of span `span` between local parameters u0 and u1.
    float ArcLength(int span, float u0, float u1) const;
    // The span and its local parameter at fraction t of the length.
    void Locate(float t, int& span, float& u) const;

    std::vector<glm::vec3> points;
    bool isClosed = false;
    std::vector<Cubic> cubics;      // one per span
    std::vector<float> cumulative;  // arc length at each table sample, from the start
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
    bool autoPlay = false;  // start when the node first becomes active
    Ease ease = Ease::Linear;
    float timeScale = 1.0f;  // the playback speed factor

    void Restart();
    void Pause();
    // Carries on where it was paused; a finished animation starts again.
    void Play();
    bool IsPlaying() const { return playing; }
    bool IsFinished() const { return finished; }
    // Time into the current pass, in seconds at timeScale 1 (0 to durationSec).
    float ElapsedSec() const { return elapsedSec; }
    int CompletedLoops() const { return loopsDone; }
    const CatmullRomPath& Path() const { return path; }
    // Builds the curve again from waypoints, closed and resolution.
    void Rebuild();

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
    bool BuiltFromFields() const;
    long long FrameNow() const;

    CatmullRomPath path;
    // What the path was built from, so that Restart sees changed fields.
    std::vector<glm::vec3> builtWaypoints;
    bool builtClosed = false;
    int builtResolution = 0;
    bool built = false;
    bool playing = false;
    bool finished = false;
    bool autoPlayed = false;
    float elapsedSec = 0.0f;
    int loopsDone = 0;
    long long startedFrame = -1;  // the frame Restart ran in; that frame does not advance
};

// Runs every playing PathAnimation; one per world, made by the world.
class PathSystem {
public:
    void Step(float stepSec);
    void Register(PathAnimation& path);
    void Unregister(PathAnimation& path);
    std::size_t Count() const { return paths.Count(); }

private:
    RegisteredList<PathAnimation> paths;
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
