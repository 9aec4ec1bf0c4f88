// The primitive meshes the scene names, and the library of their GPU copies.
//
// Provides:
//   BuildPrimitiveMesh: the geometry of a primitive by name, unit sized and
//     centred on the origin (CPU only, no GL):
//       "box"        1 x 1 x 1
//       "cylinder"   diameter 1 across X and Y, length 1 along Z
//       "cylinderY"  the same, length along Y
//       "sphere"     diameter 1
//       "disc"       diameter 1 in the XY plane, seen from both sides
//       "diamond"    an octahedron of diameter 1
//       "quad"       1 x 1 in the XY plane, seen from both sides
//       "plane"      1 x 1 in the XZ plane, facing up (+Y)
//       "tracer"     a thin streak of length 1 along Z, drawn unlit
//       "fuselage"   a body along Z, widest (1) ahead of the middle, narrow
//                    at the tail (-Z) and rounded at the nose (+Z)
//       "wing"       an airfoil slab: span 1 along X, chord 1 along Z with
//                    the rounded leading edge at +Z and a sharp trailing
//                    edge at -Z, thickest (1 along Y) near the front
//       "cone"       base of diameter 1 at z = -0.5, apex at z = +0.5
//     Triangles wind clockwise seen from outside (the scene's left-handed
//     view), normals are unit length and point outwards.
//   MeshLibrary: every primitive uploaded once; Find(name) gives an index, an
//     unknown name is drawn as the box and reported once.
//
// Threading: MeshLibrary on the thread of the current GL context. Units:
// mesh units (a node's scale makes them world units).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sdl/gl_base.h"

namespace sky {

struct MeshData {
    std::vector<gl::Vertex> vertices;
    std::vector<std::uint32_t> indices;
};

// How a primitive is drawn, beside its geometry.
struct MeshTraits {
    bool twoSided = false;  // drawn without back-face culling
    bool emissive = false;  // its colour is its light (tracers)
};

std::span<const std::string_view> PrimitiveMeshNames();
// False (and `out` empty) for a name that is not a primitive.
bool BuildPrimitiveMesh(std::string_view name, MeshData& out);
MeshTraits PrimitiveMeshTraits(std::string_view name);

class MeshLibrary {
public:
    // Uploads every primitive; needs a current GL context.
    void Init();
    // The index of mesh `name`; an unknown name gives the box's index and is
    // reported once per name.
    int Find(const std::string& name);
    const gl::Mesh& Mesh(int index) const { return entries[static_cast<size_t>(index)].mesh; }
    const MeshTraits& Traits(int index) const { return entries[static_cast<size_t>(index)].traits; }
    int Count() const { return static_cast<int>(entries.size()); }

private:
    struct Entry {
        gl::Mesh mesh;
        MeshTraits traits;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string, int> indexByName;  // unknown names too, once reported
    int boxIndex = 0;
};

}  // namespace sky
