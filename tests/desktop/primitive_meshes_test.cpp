// The primitive meshes: unit sized and centred so a node's scale is its
// size in world units, turned along the axis their name says, and closed
// shapes facing outwards so back-face culling never shows their insides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/sdl/meshes.h"

namespace sky {
namespace {

TEST(PrimitiveMeshes, AreUnitSizedCentredAndHaveUnitNormals) {
    for (std::string_view name : PrimitiveMeshNames()) {
        SCOPED_TRACE(std::string(name));
        MeshData mesh;
        ASSERT_TRUE(BuildPrimitiveMesh(name, mesh));
        ASSERT_FALSE(mesh.indices.empty());
        ASSERT_EQ(mesh.indices.size() % 3, 0u);
        glm::vec3 low(1e9f), high(-1e9f);
        for (const gl::Vertex& v : mesh.vertices) {
            low = glm::min(low, v.position);
            high = glm::max(high, v.position);
            EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
        }
        for (std::uint32_t index : mesh.indices) ASSERT_LT(index, mesh.vertices.size());
        // The largest extent is exactly one and the box is centred (thin
        // shapes are flat along some axis: their extent there is 0).
        const glm::vec3 extent = high - low;
        EXPECT_NEAR(std::max({extent.x, extent.y, extent.z}), 1.0f, 1e-4f);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_LE(extent[axis], 1.0f + 1e-4f);
            EXPECT_NEAR(low[axis] + high[axis], 0.0f, 1e-4f) << "axis " << axis;
        }
    }
}

TEST(PrimitiveMeshes, RunAlongTheAxisTheirNameSays) {
    struct Case {
        const char* name;
        int axis;           // the length runs along it
        bool roundSection;  // the section across it is a circle, not a square
    };
    const Case cases[] = {
        {"cylinder", 2, true}, {"cylinderY", 1, true}, {"fuselage", 2, true}, {"cone", 2, true}, {"box", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshData mesh;
        ASSERT_TRUE(BuildPrimitiveMesh(c.name, mesh));
        const int a = (c.axis + 1) % 3, b = (c.axis + 2) % 3;
        float lowAlong = 1e9f, highAlong = -1e9f, corner = 0.0f, radius = 0.0f;
        for (const gl::Vertex& v : mesh.vertices) {
            lowAlong = std::min(lowAlong, v.position[c.axis]);
            highAlong = std::max(highAlong, v.position[c.axis]);
            corner = std::max(corner, std::abs(v.position[a]) + std::abs(v.position[b]));
            radius = std::max(radius, std::hypot(v.position[a], v.position[b]));
        }
        EXPECT_NEAR(highAlong - lowAlong, 1.0f, 1e-4f);
        if (c.roundSection) {
            EXPECT_NEAR(radius, 0.5f, 1e-3f);
            EXPECT_LT(corner, 0.75f) << "a square section";
        } else {
            EXPECT_NEAR(corner, 1.0f, 1e-4f);
        }
    }
}

TEST(PrimitiveMeshes, ClosedShapesFaceOutwards) {
    for (const char* name : {"box", "cylinder", "cylinderY", "sphere", "diamond", "cone", "fuselage", "wing"}) {
        SCOPED_TRACE(name);
        MeshData mesh;
        ASSERT_TRUE(BuildPrimitiveMesh(name, mesh));
        glm::vec3 centre(0.0f);
        for (const gl::Vertex& v : mesh.vertices) centre += v.position;
        centre /= static_cast<float>(mesh.vertices.size());
        int inward = 0, faces = 0;
        double enclosed = 0.0;  // six times the signed volume
        for (size_t i = 0; i < mesh.indices.size(); i += 3) {
            const glm::vec3 p0 = mesh.vertices[mesh.indices[i]].position;
            const glm::vec3 p1 = mesh.vertices[mesh.indices[i + 1]].position;
            const glm::vec3 p2 = mesh.vertices[mesh.indices[i + 2]].position;
            // Clockwise seen from outside: (p1 - p0) x (p2 - p0) points out
            // in this left-handed world.
            const glm::vec3 face = glm::cross(p1 - p0, p2 - p0);
            if (glm::dot(face, face) < 1e-12f) continue;
            ++faces;
            if (glm::dot(face, (p0 + p1 + p2) / 3.0f - centre) < 0.0f) ++inward;
            enclosed += glm::dot(p0, glm::cross(p1, p2));
        }
        EXPECT_EQ(inward, 0) << "of " << faces << " faces";
        EXPECT_GT(enclosed, 0.0) << "faces wind the wrong way";
    }
}

TEST(PrimitiveMeshes, KnowsNoOtherNames) {
    MeshData mesh;
    EXPECT_FALSE(BuildPrimitiveMesh("teapot", mesh));
    EXPECT_TRUE(mesh.vertices.empty());
}

}  // namespace
}  // namespace sky
