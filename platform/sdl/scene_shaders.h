// The scene renderer's shader sources, in the common subset of GLSL 3.30
// and GLSL ES 3.00 (gl::Program adds the version line).
//
// Provides:
//   mesh:   instanced lit meshes. Per vertex: position (0), normal (1), uv (2);
//           per instance: model matrix (3 to 6), colour (7), uv offset in xy
//           (8). Lit by one sun and the ambient light, fogged by distance;
//           a texture with a repeat length tiles in world units instead of
//           following the mesh's coordinates.
//   sky:    a full-screen triangle from gl_VertexID at the far plane, so it
//           only fills what the meshes left empty.
//   sprite: camera-facing sprites built on the CPU (clouds, particles,
//           trails): position (0), uv (1), colour (2).
//
// Threading: constants; any thread.
#pragma once

namespace sky::shaders {

extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kSpriteVertex;
extern const char* const kSpriteFragment;

}  // namespace sky::shaders
