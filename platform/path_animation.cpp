#include "platform/path_animation.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/world.h"

namespace sky {

// ---------------------------------------------------------------- CatmullRomPath

namespace {
constexpr int kMaxResolution = 1000;
constexpr float kSameWaypoint = 1e-4f;  // world units
constexpr glm::vec3 kWorldUp{0.0f, 1.0f, 0.0f};
}  // namespace

CatmullRomPath::CatmullRomPath(std::vector<glm::vec3> waypoints, bool closed, int resolution) : isClosed(closed) {
    // A waypoint repeated in a row adds no span: a span of no length has no
    // direction to travel in.
    points.reserve(waypoints.size());
    for (const glm::vec3& point : waypoints)
        if (points.empty() || glm::length(point - points.back()) > kSameWaypoint) points.push_back(point);
    if (isClosed && points.size() > 2 && glm::length(points.back() - points.front()) <= kSameWaypoint)
        points.pop_back();
    const int spans = SpanCount();
    if (spans == 0) return;
    cubics.reserve(static_cast<size_t>(spans));
    for (int span = 0; span < spans; ++span) cubics.push_back(SpanCubic(span));

    resolution = std::clamp(resolution, 1, kMaxResolution);
    const size_t samples = static_cast<size_t>(spans) * static_cast<size_t>(resolution) + 1;
    cumulative.reserve(samples);
    sampleSpan.reserve(samples);
    cumulative.push_back(0.0f);
    sampleSpan.push_back(0.0f);
    for (int span = 0; span < spans; ++span) {
        for (int k = 1; k <= resolution; ++k) {
            const float u0 = static_cast<float>(k - 1) / static_cast<float>(resolution);
            const float u1 = static_cast<float>(k) / static_cast<float>(resolution);
            totalLength += ArcLength(span, u0, u1);
            cumulative.push_back(totalLength);
            sampleSpan.push_back(static_cast<float>(span) + u1);
        }
    }
}

int CatmullRomPath::SpanCount() const {
    const int n = static_cast<int>(points.size());
    if (n < 2) return 0;
    return isClosed ? n : n - 1;
}

glm::vec3 CatmullRomPath::Control(int index) const {
    const int n = static_cast<int>(points.size());
    if (isClosed) return points[static_cast<size_t>(((index % n) + n) % n)];
    // Mirrored phantom neighbours keep the ends' tangents along their spans.
    if (index < 0) return 2.0f * points[0] - points[1];
    if (index >= n) return 2.0f * points[static_cast<size_t>(n - 1)] - points[static_cast<size_t>(n - 2)];
    return points[static_cast<size_t>(index)];
}

CatmullRomPath::Cubic CatmullRomPath::SpanCubic(int span) const {
    const glm::vec3 p0 = Control(span - 1);
    const glm::vec3 p1 = Control(span);
    const glm::vec3 p2 = Control(span + 1);
    const glm::vec3 p3 = Control(span + 2);
    // Centripetal knots (the square root of the distances): unlike evenly
    // spaced knots they never loop or cusp inside a span when a short span
    // sits next to a long one. Neighbouring waypoints are distinct, so no
    // interval is empty; the floor only guards against rounding.
    auto knot = [](glm::vec3 a, glm::vec3 b) { return std::max(std::sqrt(glm::length(b - a)), 1e-3f); };
    const float d0 = knot(p0, p1);
    const float d1 = knot(p1, p2);
    const float d2 = knot(p2, p3);
    // Tangents at p1 and p2 for a span parameter of 0 to 1.
    const glm::vec3 m1 = ((p1 - p0) / d0 - (p2 - p0) / (d0 + d1) + (p2 - p1) / d1) * d1;
    const glm::vec3 m2 = ((p2 - p1) / d1 - (p3 - p1) / (d1 + d2) + (p3 - p2) / d2) * d1;
    // The cubic Hermite span in power form: a + b u + c u^2 + d u^3.
    return Cubic{p1, m1, 3.0f * (p2 - p1) - 2.0f * m1 - m2, 2.0f * (p1 - p2) + m1 + m2};
}

glm::vec3 CatmullRomPath::Evaluate(int span, float u) const {
    const Cubic& k = cubics[static_cast<size_t>(span)];
    return k.a + u * (k.b + u * (k.c + u * k.d));
}

glm::vec3 CatmullRomPath::Derivative(int span, float u) const {
    const Cubic& k = cubics[static_cast<size_t>(span)];
    return k.b + u * (2.0f * k.c + u * 3.0f * k.d);
}

float CatmullRomPath::ArcLength(int span, float u0, float u1) const {
    // Five-point Gauss-Legendre quadrature of the speed: exact for the
    // polynomial part, far below a percent for the rest on a table segment.
    static constexpr float kNodes[5] = {0.0f, -0.5384693101f, 0.5384693101f, -0.9061798459f, 0.9061798459f};
    static constexpr float kWeights[5] = {0.5688888889f, 0.4786286705f, 0.4786286705f, 0.2369268851f, 0.2369268851f};
    const float half = 0.5f * (u1 - u0);
    const float middle = 0.5f * (u0 + u1);
    float sum = 0.0f;
    for (int i = 0; i < 5; ++i) sum += kWeights[i] * glm::length(Derivative(span, middle + half * kNodes[i]));
    return sum * half;
}

void CatmullRomPath::Locate(float t, int& span, float& u) const {
    const int spans = SpanCount();
    if (!std::isfinite(t)) t = 0.0f;
    if (isClosed && (t < 0.0f || t > 1.0f)) t -= std::floor(t);
    t = std::clamp(t, 0.0f, 1.0f);
    if (!(totalLength > 0.0f)) {  // coincident points: no length to measure
        const float parameter = t * static_cast<float>(spans);
        span = std::min(static_cast<int>(parameter), spans - 1);
        u = parameter - static_cast<float>(span);
        return;
    }
    const float distance = t * totalLength;
    auto above = std::upper_bound(cumulative.begin(), cumulative.end(), distance);
    size_t i = above == cumulative.begin() ? 0 : static_cast<size_t>(above - cumulative.begin()) - 1;
    i = std::min(i, cumulative.size() - 2);
    // Every table segment lies within one span.
    span = std::min(static_cast<int>(sampleSpan[i]), spans - 1);
    const float uStart = sampleSpan[i] - static_cast<float>(span);
    const float uEnd = sampleSpan[i + 1] - static_cast<float>(span);
    const float segment = cumulative[i + 1] - cumulative[i];
    const float fraction = segment > 0.0f ? std::clamp((distance - cumulative[i]) / segment, 0.0f, 1.0f) : 0.0f;
    u = uStart + (uEnd - uStart) * fraction;
    // The linear guess is off where the speed changes along the segment;
    // Newton steps on the arc length bring it onto the distance asked for.
    for (int iteration = 0; iteration < 3 && segment > 0.0f; ++iteration) {
        const float speed = glm::length(Derivative(span, u));
        if (speed < 1e-6f) break;
        const float error = cumulative[i] + ArcLength(span, uStart, u) - distance;
        u = std::clamp(u - error / speed, uStart, uEnd);
    }
}

glm::vec3 CatmullRomPath::PointAt(float t) const {
    if (points.empty()) return glm::vec3(0.0f);
    if (Empty()) return points[0];
    int span = 0;
    float u = 0.0f;
    Locate(t, span, u);
    return Evaluate(span, u);
}

glm::vec3 CatmullRomPath::DirectionAt(float t) const {
    constexpr glm::vec3 kForward{0.0f, 0.0f, 1.0f};
    if (Empty()) return kForward;
    int span = 0;
    float u = 0.0f;
    Locate(t, span, u);
    glm::vec3 direction = Derivative(span, u);
    float length = glm::length(direction);
    if (length < 1e-6f) {
        // A cusp where waypoints coincide: look along the chord around t.
        direction = PointAt(t + 1e-3f) - PointAt(t - 1e-3f);
        length = glm::length(direction);
    }
    return length < 1e-6f ? kForward : direction / length;
}

// ---------------------------------------------------------------- PathAnimation

long long PathAnimation::FrameNow() const {
    World* w = node().world();
    return w ? w->time().FrameCount() : -1;
}

void PathAnimation::Build() {
    path = CatmullRomPath(waypoints, closed, resolution);
    builtWaypoints = waypoints;
    builtClosed = closed;
    builtResolution = resolution;
    built = true;
}

bool PathAnimation::BuiltFromFields() const {
    return built && builtClosed == closed && builtResolution == resolution && builtWaypoints == waypoints;
}

void PathAnimation::Rebuild() { Build(); }

void PathAnimation::Awake() {
    if (!built) Build();
}

void PathAnimation::OnEnable() {
    node().world()->paths().Register(*this);
    if (autoPlay && !autoPlayed) {
        autoPlayed = true;
        Restart();
    }
}

void PathAnimation::OnDisable() {
    if (World* w = node().world()) w->paths().Unregister(*this);
}

void PathAnimation::Restart() {
    // A component added at run time wakes before its fields are filled in.
    if (!BuiltFromFields()) Build();
    elapsedSec = 0.0f;
    loopsDone = 0;
    finished = false;
    playing = true;
    startedFrame = FrameNow();
    Apply(Evaluate(ease, 0.0f));
}

void PathAnimation::Pause() { playing = false; }

void PathAnimation::Play() {
    if (finished) {
        Restart();
        return;
    }
    if (!BuiltFromFields()) Build();  // carries on at the same fraction of the new path
    playing = true;
}

void PathAnimation::Step(float stepSec) {
    if (!playing || startedFrame == FrameNow()) return;
    const float speed = timeScale > 0.0f ? timeScale : 0.0f;
    if (stepSec > 0.0f) elapsedSec += stepSec * speed;
    // A pass of no duration ends at once, however many were asked for.
    const int passes = durationSec <= 0.0f ? 1 : loops < 0 ? -1 : std::max(loops, 1);
    if (durationSec > 0.0f && elapsedSec + static_cast<float>(kTimeEpsilonSec) < durationSec) {
        Apply(Evaluate(ease, elapsedSec / durationSec));
        return;
    }
    // One or more passes are over (all at once when the duration is zero).
    const double over = durationSec > 0.0f ? std::floor((elapsedSec + kTimeEpsilonSec) / durationSec) : 1.0;
    const int ended = static_cast<int>(std::min(over, 1e6));
    if (passes >= 0 && loopsDone + ended >= passes) {
        loopsDone = passes;
        elapsedSec = std::max(durationSec, 0.0f);
        playing = false;
        finished = true;
        Apply(1.0f);
        return;
    }
    loopsDone = std::min(loopsDone + ended, 1 << 30);
    elapsedSec = std::max(0.0f, elapsedSec - static_cast<float>(ended) * durationSec);
    Apply(Evaluate(ease, elapsedSec / durationSec));
}

void PathAnimation::Apply(float t) {
    if (!built) Build();
    if (path.Waypoints().empty()) return;
    Node& target = node();
    const glm::vec3 point = path.PointAt(t);
    glm::vec3 worldDirection = path.DirectionAt(t);
    if (space == Space::Parent) {
        target.localPosition = point;
        if (Node* parent = target.parent()) worldDirection = glm::mat3(parent->LocalToWorldMatrix()) * worldDirection;
    } else {
        target.SetPosition(point);
    }
    if (orientToPath && !path.Empty()) target.SetRotation(LookRotation(worldDirection, kWorldUp));
}

// ---------------------------------------------------------------- PathSystem

void PathSystem::Step(float stepSec) {
    paths.ForEach([stepSec](PathAnimation& path) { path.Step(stepSec); });
}

void PathSystem::Register(PathAnimation& path) { paths.Add(path); }

void PathSystem::Unregister(PathAnimation& path) { paths.Remove(path); }

// ---------------------------------------------------------------- PathTween

Tween PathTween(Node& node, std::vector<glm::vec3> worldPoints, PathOptions options) {
    // The path is laid when the tween first runs, from where the node stands
    // then.
    struct Driver {
        NodeRef node;
        std::vector<glm::vec3> points;
        int resolution;
        bool orientToPath;
        CatmullRomPath path;
        void Begin() {
            Node* target = node.Get();
            if (!target) return;
            std::vector<glm::vec3> all;
            all.reserve(points.size() + 1);
            all.push_back(target->Position());
            all.insert(all.end(), points.begin(), points.end());
            path = CatmullRomPath(std::move(all), /*closed=*/false, resolution);
        }
        void Apply(float t) {
            Node* target = node.Get();
            if (!target || path.Empty()) return;
            target->SetPosition(path.PointAt(t));
            if (orientToPath) target->SetRotation(LookRotation(path.DirectionAt(t), kWorldUp));
        }
        void NextLoop() {}
    };
    Tween tween = Tweens::Custom(
        Driver{node.Ref(), std::move(worldPoints), options.resolution, options.orientToPath, {}}, options.durationSec);
    tween.SetEase(options.ease).SetLink(node);
    return tween;
}

}  // namespace sky
