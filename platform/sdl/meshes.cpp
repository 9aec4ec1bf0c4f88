/*
 * Builds simple unit-sized shapes as vertex and index lists on the CPU and keeps one uploaded copy
 * of each for drawing by index. BuildPrimitiveMesh empties its output, picks a builder by name and
 * ends with OrientOutward, so a builder may list corners in either direction as long as its
 * normals point outwards. Round shapes go through Lathe, which spins a profile about Z; flat ones
 * add their corners directly. MeshLibrary::Init builds and uploads the shapes in kNames order and
 * must run before Find, which returns a position in that order.
 */
#include "platform/sdl/meshes.h"

#include <array>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/log.h"

namespace sky {
namespace {

// The order fixes the library's indices, with the box at 0. Each name needs its own branch in
// BuildPrimitiveMesh: Init does not look at the result and would upload an empty mesh for a name
// without one.
constexpr std::array<std::string_view, 12> kNames = {"box",  "cylinder", "cylinderY", "sphere",   "disc", "diamond",
                                                     "quad", "plane",    "tracer",    "fuselage", "wing", "cone"};
constexpr float kTwoPi = glm::two_pi<float>();

// Normalises the normal, so callers may pass any non-zero direction, such as Diamond's (0.5, 0.5,
// 0.5). Vertices added in a row get consecutive indices, so callers keep the first and count on
// from it.
std::uint32_t Add(MeshData& mesh, glm::vec3 position, glm::vec3 normal, glm::vec2 uv) {
    mesh.vertices.push_back(gl::Vertex{position, glm::normalize(normal), uv});
    return static_cast<std::uint32_t>(mesh.vertices.size() - 1);
}

void Triangle(MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

void Quad(MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    Triangle(mesh, a, b, c);
    Triangle(mesh, a, c, d);
}

// The builders below only care that every face is there; this pass makes
// every triangle wind the same way relative to its vertices' outward normals
// ((b - a) x (c - a) along the normal: clockwise on screen when seen from
// outside, as the renderer's culling expects).
void OrientOutward(MeshData& mesh) {
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const auto& a = mesh.vertices[mesh.indices[i]];
        const auto& b = mesh.vertices[mesh.indices[i + 1]];
        const auto& c = mesh.vertices[mesh.indices[i + 2]];
        const glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
        // The cross product's length is twice the triangle's area. A triangle with next to no area
        // has no reliable direction, so it stays in the list as it is.
        if (glm::dot(face, face) < 1e-14f) continue;  // a pole's sliver
        // Swapping two corners reverses the winding and leaves the vertices alone, so neighbours
        // that share them are unaffected.
        if (glm::dot(face, a.normal + b.normal + c.normal) < 0.0f) std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
    }
}

void Box(MeshData& mesh) {
    // Per face: the normal axis, then the axes u and v run along. The long
    // sides take u along Z, so a strip along Z (the ammunition belt) scrolls
    // along its length when its texture offset's x changes.
    struct Face {
        int normalAxis, uAxis, vAxis;
    };
    const Face faces[] = {{0, 2, 1}, {1, 2, 0}, {2, 0, 1}};
    for (const Face& face : faces)
        for (float sign : {1.0f, -1.0f}) {
            glm::vec3 normal(0.0f);
            normal[face.normalAxis] = sign;
            std::uint32_t first = 0;
            // Corners run round the outline, as Quad splits along the diagonal from its first to
            // its third. On the +X face corner 1 has u = 0.5 on Z and v = -0.5 on Y: position
            // (0.5, -0.5, 0.5), texture coordinate (1, 0). Faces share no vertices, so edges stay
            // sharp.
            for (int corner = 0; corner < 4; ++corner) {
                const float u = (corner == 1 || corner == 2) ? 0.5f : -0.5f;
                const float v = corner >= 2 ? 0.5f : -0.5f;
                glm::vec3 position = normal * 0.5f;
                position[face.uAxis] = u;
                position[face.vAxis] = v;
                const std::uint32_t index = Add(mesh, position, normal, {u + 0.5f, v + 0.5f});
                if (corner == 0) first = index;
            }
            Quad(mesh, first, first + 1, first + 2, first + 3);
        }
}

// A surface of revolution about Z through profile points (z, radius) with
// outward normals (radial, axial); flat caps close ends of non-zero radius.
struct ProfilePoint {
    float z;
    float radius;
    glm::vec2 normal;  // (radial, axial)
};

// The profile must not be empty, since both ends are read, and must run from low z to high z,
// since the first point's cap faces -Z and the last one's +Z.
void Lathe(MeshData& mesh, const std::vector<ProfilePoint>& profile, int segments) {
    const auto ringStart = static_cast<std::uint32_t>(mesh.vertices.size());
    for (const ProfilePoint& p : profile)
        for (int i = 0; i <= segments; ++i) {
            const float angle = kTwoPi * static_cast<float>(i) / static_cast<float>(segments);
            const glm::vec2 around(std::cos(angle), std::sin(angle));
            Add(mesh, {around * p.radius, p.z}, {around * p.normal.x, p.normal.y},
                {static_cast<float>(i) / static_cast<float>(segments), p.z + 0.5f});
        }
    const auto stride = static_cast<std::uint32_t>(segments + 1);
    for (std::uint32_t ring = 0; ring + 1 < profile.size(); ++ring)
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(segments); ++i) {
            // Adding stride moves to the same angle on the next ring. With 20 segments stride is
            // 21, and the first quad joins 0, 1, 22 and 21. Where a ring has radius 0, one of the
            // quad's triangles has no area.
            const std::uint32_t a = ringStart + ring * stride + i;
            Quad(mesh, a, a + 1, a + 1 + stride, a + stride);
        }
    // Caps repeat the rim vertices with an axial normal; sharing the side's vertices would shade
    // the edge as if it were round. An end with a radius near 0 is already closed and gets no cap.
    for (const ProfilePoint* end : {&profile.front(), &profile.back()}) {
        if (end->radius <= 1e-4f) continue;
        const float axial = end == &profile.front() ? -1.0f : 1.0f;
        const std::uint32_t centre = Add(mesh, {0.0f, 0.0f, end->z}, {0.0f, 0.0f, axial}, {0.5f, 0.5f});
        for (int i = 0; i <= segments; ++i) {
            const float angle = kTwoPi * static_cast<float>(i) / static_cast<float>(segments);
            const glm::vec2 around(std::cos(angle), std::sin(angle));
            Add(mesh, {around * end->radius, end->z}, {0.0f, 0.0f, axial}, around * 0.5f + 0.5f);
        }
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(segments); ++i)
            Triangle(mesh, centre, centre + 1 + i, centre + 2 + i);
    }
}

// Profile normals from the profile's own slope (central differences); an
// end that closes on the axis (radius 0) gets the axis as its normal when
// `roundEnds`, so a rounded nose shades smoothly.
std::vector<ProfilePoint> SmoothProfile(const std::vector<glm::vec2>& zr, bool roundEnds) {
    std::vector<ProfilePoint> out;
    for (size_t k = 0; k < zr.size(); ++k) {
        // At either end the point itself stands in for the missing neighbour, which leaves a
        // one-sided difference. Neighbouring points must differ, or there is no tangent to
        // normalise.
        const glm::vec2 before = zr[k == 0 ? 0 : k - 1];
        const glm::vec2 after = zr[k + 1 == zr.size() ? k : k + 1];
        const glm::vec2 tangent = after - before;  // (dz, dr)
        // A quarter turn of the tangent, pointing outwards as long as z grows along the profile.
        // The fuselage's tail goes from (-0.5, 0.1) to (-0.35, 0.22), a tangent of (0.15, 0.12),
        // so its normal is about (0.78, -0.62): outwards and back.
        glm::vec2 normal = glm::normalize(glm::vec2(tangent.x, -tangent.y));
        if (roundEnds && zr[k].y <= 1e-4f) normal = {0.0f, k == 0 ? -1.0f : 1.0f};
        out.push_back({zr[k].x, zr[k].y, normal});
    }
    return out;
}

void Cylinder(MeshData& mesh) { Lathe(mesh, {{-0.5f, 0.5f, {1.0f, 0.0f}}, {0.5f, 0.5f, {1.0f, 0.0f}}}, 20); }

void Sphere(MeshData& mesh) {
    std::vector<ProfilePoint> profile;
    constexpr int kRings = 12;
    for (int ring = 0; ring <= kRings; ++ring) {
        // phi runs from the pole at z = -0.5 over the equator (ring 6, radius 0.5) to the pole at
        // z = +0.5. The poles' radius is too small for Lathe to add caps.
        const float phi = glm::pi<float>() * static_cast<float>(ring) / kRings;
        const glm::vec2 normal(std::sin(phi), -std::cos(phi));
        profile.push_back({-0.5f * std::cos(phi), 0.5f * std::sin(phi), normal});
    }
    Lathe(mesh, profile, 18);
}

void Disc(MeshData& mesh) {
    constexpr int kSegments = 24;
    // Both sides lie at z = 0 and differ only in their normals, so each needs its own vertices.
    for (float side : {1.0f, -1.0f}) {
        const std::uint32_t centre = Add(mesh, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, side}, {0.5f, 0.5f});
        for (int i = 0; i <= kSegments; ++i) {
            const float angle = kTwoPi * static_cast<float>(i) / kSegments;
            const glm::vec2 around(std::cos(angle), std::sin(angle));
            Add(mesh, {around * 0.5f, 0.0f}, {0.0f, 0.0f, side}, around * 0.5f + 0.5f);
        }
        for (std::uint32_t i = 0; i < kSegments; ++i) Triangle(mesh, centre, centre + 1 + i, centre + 2 + i);
    }
}

void Diamond(MeshData& mesh) {
    const glm::vec3 axes[] = {{0.5f, 0, 0}, {-0.5f, 0, 0}, {0, 0.5f, 0}, {0, -0.5f, 0}, {0, 0, 0.5f}, {0, 0, -0.5f}};
    for (int x = 0; x < 2; ++x)
        for (int y = 2; y < 4; ++y)
            for (int z = 4; z < 6; ++z) {
                const glm::vec3 normal = axes[x] + axes[y] + axes[z];
                std::uint32_t first = 0;
                int corner = 0;
                for (int axis : {x, y, z}) {
                    const glm::vec3 p = axes[axis];
                    const std::uint32_t index = Add(mesh, p, normal, {p.x + 0.5f, p.y + 0.5f});
                    if (corner++ == 0) first = index;
                }
                Triangle(mesh, first, first + 1, first + 2);
            }
}

void TwoSidedQuad(MeshData& mesh) {
    for (float side : {1.0f, -1.0f}) {
        const std::uint32_t a = Add(mesh, {-0.5f, -0.5f, 0.0f}, {0, 0, side}, {0.0f, 0.0f});
        Add(mesh, {0.5f, -0.5f, 0.0f}, {0, 0, side}, {1.0f, 0.0f});
        Add(mesh, {0.5f, 0.5f, 0.0f}, {0, 0, side}, {1.0f, 1.0f});
        Add(mesh, {-0.5f, 0.5f, 0.0f}, {0, 0, side}, {0.0f, 1.0f});
        Quad(mesh, a, a + 1, a + 2, a + 3);
    }
}

void Plane(MeshData& mesh) {
    const std::uint32_t a = Add(mesh, {-0.5f, 0.0f, -0.5f}, {0, 1, 0}, {0.0f, 0.0f});
    Add(mesh, {0.5f, 0.0f, -0.5f}, {0, 1, 0}, {1.0f, 0.0f});
    Add(mesh, {0.5f, 0.0f, 0.5f}, {0, 1, 0}, {1.0f, 1.0f});
    Add(mesh, {-0.5f, 0.0f, 0.5f}, {0, 1, 0}, {0.0f, 1.0f});
    // As listed these triangles face down: the edges (1, 0, 0) and (1, 0, 1) have the cross
    // product (0, -1, 0). OrientOutward turns them to match the +Y normals.
    Quad(mesh, a, a + 1, a + 2, a + 3);
}

void Fuselage(MeshData& mesh) {
    // Narrow tail, widest just ahead of the middle (where the wings sit),
    // then a rounded nose.
    const std::vector<glm::vec2> zr = {{-0.5f, 0.1f},  {-0.35f, 0.22f}, {-0.15f, 0.36f}, {0.05f, 0.46f},
                                       {0.2f, 0.5f},   {0.32f, 0.48f},  {0.4f, 0.42f},   {0.45f, 0.33f},
                                       {0.48f, 0.22f}, {0.495f, 0.11f}, {0.5f, 0.0f}};
    Lathe(mesh, SmoothProfile(zr, true), 18);
}

void Cone(MeshData& mesh) {
    // Perpendicular to the side, which loses 0.5 of radius over a length of 1: 1 x -0.5 + 0.5 x 1
    // = 0.
    const glm::vec2 slope = glm::normalize(glm::vec2(1.0f, 0.5f));  // (radial, axial) of the side
    Lathe(mesh, {{-0.5f, 0.5f, slope}, {0.5f, 0.0f, slope}}, 20);
}

void Tracer(MeshData& mesh) {
    Lathe(mesh, SmoothProfile({{-0.5f, 0.0f}, {-0.38f, 0.03f}, {0.38f, 0.03f}, {0.5f, 0.0f}}, false), 6);
}

void Wing(MeshData& mesh) {
    // A symmetric four-digit airfoil of thickness 1 (half thickness 0.5 at
    // 30 % chord), leading edge at z = +0.5.
    auto halfThickness = [](float x) {
        return 5.0f *
               (0.2969f * std::sqrt(x) - 0.1260f * x - 0.3516f * x * x + 0.2843f * x * x * x - 0.1036f * x * x * x * x);
    };
    constexpr int kStations = 12;
    std::vector<glm::vec2> section;  // (z, y) of the upper surface, leading edge first
    for (int i = 0; i <= kStations; ++i) {
        const float x =
            0.5f * (1.0f - std::cos(glm::pi<float>() * static_cast<float>(i) / kStations));  // denser at the edges
        section.push_back({0.5f - x, halfThickness(x)});
    }
    for (float side : {1.0f, -1.0f}) {
        const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
        for (size_t k = 0; k < section.size(); ++k) {
            const glm::vec2 before = section[k == 0 ? 0 : k - 1];
            const glm::vec2 after = section[k + 1 == section.size() ? k : k + 1];
            const glm::vec2 tangent = after - before;  // along the surface, towards the trailing edge
            // Outward from the upper surface in (z, y); the lower one mirrors it.
            glm::vec2 normal = glm::normalize(glm::vec2(tangent.y, -tangent.x));
            if (normal.y < 0.0f) normal = -normal;
            // Both surfaces get this same normal at the nose, so the shading runs across it
            // without a crease.
            if (k == 0) normal = {1.0f, 0.0f};  // the leading edge faces forward
            const glm::vec3 n(0.0f, normal.y * side, normal.x);
            const float v = section[k].x + 0.5f;
            Add(mesh, {-0.5f, section[k].y * side, section[k].x}, n, {0.0f, v});
            Add(mesh, {0.5f, section[k].y * side, section[k].x}, n, {1.0f, v});
        }
        for (std::uint32_t k = 0; k + 1 < section.size(); ++k) {
            // Each station added two vertices, so station k begins at first + 2k. For k = 1 on the
            // first surface the quad is 2, 3, 5, 4; a + 3 comes before a + 2 to follow the
            // outline.
            const std::uint32_t a = first + 2 * k;
            Quad(mesh, a, a + 1, a + 3, a + 2);
        }
    }
    // The trailing edge's thin back face and the two tip caps.
    const glm::vec2 te = section.back();
    const std::uint32_t t = Add(mesh, {-0.5f, te.y, te.x}, {0, 0, -1}, {0, 0});
    Add(mesh, {0.5f, te.y, te.x}, {0, 0, -1}, {1, 0});
    Add(mesh, {0.5f, -te.y, te.x}, {0, 0, -1}, {1, 1});
    Add(mesh, {-0.5f, -te.y, te.x}, {0, 0, -1}, {0, 1});
    Quad(mesh, t, t + 1, t + 2, t + 3);
    for (float x : {-0.5f, 0.5f}) {
        const glm::vec3 normal(x * 2.0f, 0.0f, 0.0f);
        const std::uint32_t centre = Add(mesh, {x, 0.0f, 0.1f}, normal, {0.5f, 0.5f});
        std::vector<glm::vec2> outline;  // around the section: upper forwards, lower back
        for (const glm::vec2& p : section) outline.push_back(p);
        // The test comes before the decrement, so index 0 is still handled and the unsigned
        // counter then stops the loop. The outline ends at the leading edge where it began, so the
        // fan needs no closing triangle.
        for (size_t k = section.size(); k-- > 0;) outline.push_back({section[k].x, -section[k].y});
        const auto ring = static_cast<std::uint32_t>(mesh.vertices.size());
        for (const glm::vec2& p : outline) Add(mesh, {x, p.y, p.x}, normal, {p.x + 0.5f, p.y + 0.5f});
        for (std::uint32_t k = 0; k + 1 < outline.size(); ++k) Triangle(mesh, centre, ring + k, ring + k + 1);
    }
}

}  // namespace

std::span<const std::string_view> PrimitiveMeshNames() { return kNames; }

MeshTraits PrimitiveMeshTraits(std::string_view name) {
    MeshTraits traits;
    traits.twoSided = name == "disc" || name == "quad" || name == "plane";
    traits.emissive = name == "tracer";
    return traits;
}

bool BuildPrimitiveMesh(std::string_view name, MeshData& out) {
    out = MeshData{};
    if (name == "box") Box(out);
    else if (name == "cylinder") Cylinder(out);
    else if (name == "cylinderY") {
        Cylinder(out);
        // Z becomes Y: a quarter turn about X, which keeps the winding.
        for (gl::Vertex& v : out.vertices) {
            // (0, 0, 0.5) goes to (0, 0.5, 0). The normals need the same turn, because
            // OrientOutward compares them with the turned faces.
            v.position = {v.position.x, v.position.z, -v.position.y};
            v.normal = {v.normal.x, v.normal.z, -v.normal.y};
        }
    } else if (name == "sphere") Sphere(out);
    else if (name == "disc") Disc(out);
    else if (name == "diamond") Diamond(out);
    else if (name == "quad") TwoSidedQuad(out);
    else if (name == "plane") Plane(out);
    else if (name == "tracer") Tracer(out);
    else if (name == "fuselage") Fuselage(out);
    else if (name == "wing") Wing(out);
    else if (name == "cone") Cone(out);
    else return false;
    OrientOutward(out);
    return true;
}

// Running it again gives the same indices, because the order comes from kNames, but forgets which
// unknown names were reported.
void MeshLibrary::Init() {
    entries.clear();
    indexByName.clear();
    MeshData data;
    for (std::string_view name : kNames) {
        BuildPrimitiveMesh(name, data);
        Entry entry;
        entry.mesh.Upload(data.vertices, data.indices);
        entry.traits = PrimitiveMeshTraits(name);
        indexByName.emplace(std::string(name), static_cast<int>(entries.size()));
        if (name == "box") boxIndex = static_cast<int>(entries.size());
        entries.push_back(std::move(entry));
    }
}

int MeshLibrary::Find(const std::string& name) {
    auto it = indexByName.find(name);
    if (it != indexByName.end()) return it->second;
    Debug::Diagnostic(LogLevel::Warning, "no mesh \"" + name + "\"; drawn as a box");
    // With the name stored, the next Find returns from the lookup above without another warning.
    // Only indexByName grows, so references handed out by Mesh and Traits stay valid.
    indexByName.emplace(name, boxIndex);
    return boxIndex;
}

}  // namespace sky
