/*
 * Draws a world's 3D view with OpenGL. Each frame walks the node tree once, sorting what it finds
 * into lists of meshes, clouds, effects and trails, then culls and orders the meshes and packs
 * everything into one instance buffer and one sprite buffer. The draws follow in a fixed order:
 * opaque meshes, sky, clouds, transparent meshes, particles, trails; the blended ones come last
 * because they need the finished background behind them. The steps lean on GL state and buffer
 * offsets left by earlier steps, so moving one means checking its neighbours. Init has to succeed
 * before the first Render.
 */
#include "platform/sdl/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string_view>
#include <vector>

#include "platform/camera.h"
#include "platform/effects.h"
#include "platform/render_data.h"
#include "platform/sdl/generated_textures.h"
#include "platform/sdl/meshes.h"
#include "platform/sdl/particle_billboards.h"
#include "platform/sdl/scene_shaders.h"

namespace sky {
namespace {

// An instance: model matrix (16 floats), colour (4), uv offset (2) and two
// unused, so the block is six vec4 attributes.
constexpr int kInstanceFloats = 24;
// A sprite vertex: position (3), uv (2), colour (4).
constexpr int kSpriteFloats = 9;
// A renderer whose material name starts with this becomes a camera-facing sprite in AddRenderer,
// and its mesh is not drawn.
constexpr std::string_view kCloudPrefix = "clouds/";
// The radius of a unit mesh's bounding sphere (the box's corner).
constexpr float kUnitMeshRadius = 0.8661f;

// Lives for one frame: `textureName` points into the node's own material, so the world must not
// change between Gather and the last draw.
struct MeshItem {
    glm::mat4 model;
    glm::vec4 color;
    glm::vec2 uvOffset;
    std::uint64_t key;  // mesh and texture: equal keys share a draw
    const std::string* textureName;
    GLuint texture;
    int mesh;
    float depth;  // distance from the eye
};

// Here `depth` is the squared distance from the eye, unlike MeshItem's: the sort needs no root,
// and BuildClouds takes it where a real distance is needed. It is 0 until Frame fills it in.
struct CloudItem {
    glm::vec3 position;
    glm::vec2 sizeUnits;
    glm::vec4 color;
    GLuint texture;
    int variant;
    float depth;
};

struct EffectItem {
    const ParticleEffect* effect;
    glm::vec3 position;
    glm::vec3 forward;
};

struct TrailItem {
    const TrailEffect* trail;
    glm::vec4 color;
};

// A stretch of the frame's sprite vertices drawn with one texture. `first` and `count` are in
// vertices, not floats or quads, so a quad adds 6.
struct SpriteRun {
    int first = 0;
    int count = 0;
    GLuint texture = 0;
};

// The six planes of a view-projection, normalised, pointing inwards.
struct Frustum {
    // In the order left, right, bottom, top, near, far: xyz is the inward normal and w the offset,
    // so a point inside gives a value of 0 or more for each plane.
    glm::vec4 planes[6];

    // A point is inside when -w <= x, y, z <= w in clip space, and each of those tests is a sum or
    // difference of two matrix rows. The near plane w + z holds for a depth range of -1 to 1,
    // which is what Frame's perspectiveLH_NO makes; a 0 to 1 projection would need row 2 alone.
    explicit Frustum(const glm::mat4& m) {
        // glm stores columns, so a row is picked out across the four of them.
        auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
        const glm::vec4 w = row(3);
        const glm::vec4 rows[6] = {w + row(0), w - row(0), w + row(1), w - row(1), w + row(2), w - row(2)};
        // With a normal of length 1 the plane test yields a distance in world units, which Sees
        // can compare with a radius.
        for (int i = 0; i < 6; ++i) planes[i] = rows[i] / glm::length(glm::vec3(rows[i]));
    }

    // Rejects a sphere only when it lies wholly behind one plane: at distance -2 a radius of 3
    // still passes. A sphere just off a corner of the view can pass too, which costs a draw but
    // loses nothing visible.
    bool Sees(const glm::vec3& centre, float radius) const {
        for (const glm::vec4& plane : planes)
            if (glm::dot(glm::vec3(plane), centre) + plane.w < -radius) return false;
        return true;
    }
};

// Spreads neighbouring variations over the puff variants, and gives a cloud the same puff every
// frame. Unsigned overflow wraps, and the first addition keeps 0 from hashing to 0.
std::uint32_t VariationHash(std::uint32_t variation) {
    auto h = static_cast<std::uint64_t>(variation) + 0x9e3779b97f4a7c15ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

// The order and number of floats must match kSpriteFloats and the {3, 2, 4} layout given to
// `sprites` in Init.
void PushVertex(std::vector<float>& out, const glm::vec3& p, float u, float v, const glm::vec4& c) {
    out.insert(out.end(), {p.x, p.y, p.z, u, v, c.r, c.g, c.b, c.a});
}

// Two triangles a b c, a c d (corners in order around the quad) with uvs
// from uv0 (at a) to uv1 (at c).
void PushQuad(std::vector<float>& out, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
              glm::vec2 uv0, glm::vec2 uv1, const glm::vec4& colour) {
    // The winding is of no concern, because face culling is off whenever sprites are drawn.
    PushVertex(out, a, uv0.x, uv0.y, colour);
    PushVertex(out, b, uv1.x, uv0.y, colour);
    PushVertex(out, c, uv1.x, uv1.y, colour);
    PushVertex(out, a, uv0.x, uv0.y, colour);
    PushVertex(out, c, uv1.x, uv1.y, colour);
    PushVertex(out, d, uv0.x, uv1.y, colour);
}

// Also the index the next pushed vertex will get, which is how the builders mark where a run
// begins.
int VertexCount(const std::vector<float>& floats) { return static_cast<int>(floats.size()) / kSpriteFloats; }

// How much a sprite `sizeUnits` across at `distance` from the eye is shrunk
// so that it covers at most half the view's height: a cloud or a blast the
// camera flies into would otherwise fill the frame many times over with
// blended pixels, and a CPU renderer pays for every one of them. 1 when it
// is within the bound.
float SpriteScale(float sizeUnits, float distance, float limitPerUnit) {
    // With a 90 degree field of view limitPerUnit is tan(45) = 1, so at distance 10 the view is 20
    // units high and the limit is 10: a sprite of 25 units is scaled by 0.4. At distance 0 the
    // limit is 0 and the sprite shrinks to nothing.
    const float limit = distance * limitPerUnit;
    return sizeUnits > limit && sizeUnits > 0.0f ? limit / sizeUnits : 1.0f;
}

}  // namespace

// Levels outside 0 to 2 take the nearest end. The 0.6 of level 0 is the number
// ResolutionGovernor::kShedScale repeats, so the two have to change together.
float ResolutionScale(int qualityLevel) {
    constexpr float kScales[] = {0.6f, 0.75f, 1.0f};
    return kScales[std::clamp(qualityLevel, 0, 2)];
}

// Clamped in the same way: -1 gives 0 and 7 gives 4.
int Samples(int qualityLevel) {
    constexpr int kSamples[] = {0, 0, 4};
    return kSamples[std::clamp(qualityLevel, 0, 2)];
}

// Holds references to the texture cache and to SceneRenderer's content, so both must outlive it.
// The content may be empty at construction, as it is read only once frames are drawn.
struct SceneRenderer::Impl {
    Impl(gl::TextureCache& cache, const RenderContent& renderContent) : textures(cache), content(renderContent) {}
    // Deleting the vertex array needs the GL context to be current still.
    ~Impl() {
        if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
    }

    bool Init(std::string& error);
    void Gather(const Node& node, const glm::mat4& parent);
    void AddRenderer(const MeshRenderer& renderer, const glm::mat4& model);
    void Frame(World& world, glm::ivec2 sizePx, int qualityLevel, gl::RenderStats& stats, glm::mat4& viewProjection);

    void OrderOpaqueFrontToBack();
    void DrawMeshes(const std::vector<MeshItem>& items, int firstInstance, bool opaque, gl::RenderStats& stats);
    void DrawSky(const SkyDefinition& sky, const glm::mat4& projection, const glm::mat4& view, float rotationDeg,
                 gl::RenderStats& stats);
    void BuildClouds(int qualityLevel, const glm::vec3& right, const glm::vec3& up);
    void BuildParticles(int qualityLevel, const glm::vec3& eye, const glm::vec3& right, const glm::vec3& up,
                        gl::RenderStats& stats);
    void BuildTrails(const glm::vec3& eye);
    void DrawSprites(const SpriteRun& run, bool additive, gl::RenderStats& stats);

    gl::TextureCache& textures;
    const RenderContent& content;
    MeshLibrary meshes;
    gl::Program meshProgram;
    gl::Program skyProgram;
    gl::Program spriteProgram;
    gl::InstanceBuffer instances;
    gl::StreamBuffer sprites;
    GLuint emptyVao = 0;
    // Borrowed from `textures` in Init and kept from then on, so the cache must leave these
    // entries where they are.
    const gl::Texture* dotTexture = nullptr;
    const gl::Texture* smokeTexture = nullptr;
    const gl::Texture* skyDetail = nullptr;

    // Uniform locations, looked up once after the programs are built. Init fills these structs by
    // position, so the member order here and the list order there must stay the same; a swap would
    // compile and set the wrong uniforms.
    struct {
        GLint viewProjection, texture, repeatUnits, sunDirection, sunColor, ambient, cameraPosition, fogColor, fogRange,
            emissive, opaque;
    } meshU{};
    struct {
        GLint inverseViewProjection, skyFromWorld, zenith, horizon, ground, sunDirection, sunColor, sunCos, cirrus,
            stars, detail;
    } skyU{};
    struct {
        GLint viewProjection, cameraPosition, texture, fogColor, fogRange, additive;
    } spriteU{};

    // The frame's scratch lists: cleared every frame, never shrunk.
    Camera* camera = nullptr;
    // The widest a cloud or particle may be, per unit of its distance from
    // the eye: half the view's height (see SpriteScale).
    float spriteLimitPerUnit = 1.0f;
    std::vector<MeshItem> opaque;
    std::vector<MeshItem> transparent;
    // Scratch for OrderOpaqueFrontToBack, kept as a member so that its memory is reused.
    std::vector<MeshItem> sortedOpaque;
    // The half-open range [begin, end) of `opaque` that shares one key. The indices hold only
    // until `opaque` is reordered.
    struct OpaqueBatch {
        size_t begin, end;
        float nearest;
    };
    std::vector<OpaqueBatch> opaqueBatches;
    std::vector<CloudItem> clouds;
    std::vector<EffectItem> effects;
    std::vector<TrailItem> trails;
    // The particles of all playing effects together, so that smoke from different effects is
    // sorted as one set.
    std::vector<Billboard> billboards;
    std::vector<float> instanceFloats;
    std::vector<float> spriteFloats;
    // One run per stretch of equal texture in far-to-near order, so a texture can appear in
    // several runs.
    std::vector<SpriteRun> cloudRuns;
    // These three are set anew by BuildParticles and BuildTrails; without a camera they keep old
    // values, but Frame then returns before drawing.
    SpriteRun smokeRun;
    SpriteRun glowRun;
    SpriteRun trailRun;
};

// Stops at the first shader that fails and puts its name and the reason in `error`; nothing after
// the shaders is set up in that case.
bool SceneRenderer::Impl::Init(std::string& error) {
    auto build = [&](gl::Program& program, const char* vertex, const char* fragment, const char* name) {
        std::string why;
        if (program.Build(vertex, fragment, why)) return true;
        error = std::string("the scene's ") + name + " shader: " + why;
        return false;
    };
    if (!build(meshProgram, shaders::kMeshVertex, shaders::kMeshFragment, "mesh") ||
        !build(skyProgram, shaders::kSkyVertex, shaders::kSkyFragment, "sky") ||
        !build(spriteProgram, shaders::kSpriteVertex, shaders::kSpriteFragment, "sprite"))
        return false;

    // By position: this order is the declaration order of `meshU`, and the same goes for the two
    // structs below.
    meshU = {
        meshProgram.Uniform("uViewProjection"), meshProgram.Uniform("uTexture"),  meshProgram.Uniform("uRepeatUnits"),
        meshProgram.Uniform("uSunDirection"),   meshProgram.Uniform("uSunColor"), meshProgram.Uniform("uAmbient"),
        meshProgram.Uniform("uCameraPosition"), meshProgram.Uniform("uFogColor"), meshProgram.Uniform("uFogRange"),
        meshProgram.Uniform("uEmissive"),       meshProgram.Uniform("uOpaque")};
    skyU = {skyProgram.Uniform("uInverseViewProjection"),
            skyProgram.Uniform("uSkyFromWorld"),
            skyProgram.Uniform("uZenith"),
            skyProgram.Uniform("uHorizon"),
            skyProgram.Uniform("uGround"),
            skyProgram.Uniform("uSunDirection"),
            skyProgram.Uniform("uSunColor"),
            skyProgram.Uniform("uSunCos"),
            skyProgram.Uniform("uCirrus"),
            skyProgram.Uniform("uStars"),
            skyProgram.Uniform("uDetail")};
    spriteU = {spriteProgram.Uniform("uViewProjection"), spriteProgram.Uniform("uCameraPosition"),
               spriteProgram.Uniform("uTexture"),        spriteProgram.Uniform("uFogColor"),
               spriteProgram.Uniform("uFogRange"),       spriteProgram.Uniform("uAdditive")};

    meshes.Init();
    // Registered before the lookups below, which ask for generated textures by name.
    RegisterGeneratedTextures(textures);
    dotTexture = &textures.Get("fx/dot");
    smokeTexture = &textures.Get("fx/smoke");
    skyDetail = &textures.Get("sky/detail");
    instances.Init(kInstanceFloats);
    // Position, uv and colour, adding up to kSpriteFloats.
    sprites.Init({3, 2, 4});
    // DrawSky reads no vertex buffers, but a core profile context still refuses to draw without a
    // bound vertex array. The test keeps a second Init from leaking the first one.
    if (!emptyVao) glGenVertexArrays(1, &emptyVao);
    return true;
}

// Walks depth first, a node's components before its children. An inactive node hides its whole
// subtree, while a disabled component hides only itself.
void SceneRenderer::Impl::Gather(const Node& node, const glm::mat4& parent) {
    if (!node.activeSelf()) return;
    // The same product as Node::LocalToWorldMatrix, built once per node on
    // the way down instead of once per ancestor.
    const glm::mat4 model = parent * glm::translate(glm::mat4(1.0f), node.localPosition) *
                            glm::mat4_cast(node.localRotation) * glm::scale(glm::mat4(1.0f), node.localScale);
    for (const auto& owned : node.components()) {
        Component* component = owned.get();
        if (!component->enabled()) continue;
        if (auto* renderer = dynamic_cast<MeshRenderer*>(component)) {
            AddRenderer(*renderer, model);
        } else if (auto* effect = dynamic_cast<ParticleEffect*>(component)) {
            if (effect->IsPlaying()) {
                // Column 2 of the matrix is the node's +Z axis in the world, stretched by scale,
                // so it is normalised. A node scaled to nothing along Z has no direction left and
                // gets the world's +Z.
                const glm::vec3 axis(model[2]);
                const float length = glm::length(axis);
                effects.push_back({effect, glm::vec3(model[3]), length > 1e-6f ? axis / length : glm::vec3(0, 0, 1)});
            }
        } else if (auto* trail = dynamic_cast<TrailEffect*>(component)) {
            // A ribbon needs two points, and BuildTrails divides by the number of points less one,
            // so this test also keeps that divisor from being zero.
            if (trail->PointCount() >= 2) {
                // The trail takes its tint from the mesh renderer on the same node, whether or not
                // that renderer is visible, and is white without one.
                const MeshRenderer* streak = node.GetComponent<MeshRenderer>();
                trails.push_back({trail, streak ? streak->material.color : glm::vec4(1.0f)});
            }
        } else if (!camera) {
            // The first enabled camera of the walk wins. For other component types the cast gives
            // null and the search goes on. MainCamera visits nodes in the same order, so both
            // settle on the same camera.
            camera = dynamic_cast<Camera*>(component);
        }
    }
    for (const auto& child : node.children()) Gather(*child, model);
}

void SceneRenderer::Impl::AddRenderer(const MeshRenderer& renderer, const glm::mat4& model) {
    const Material& material = renderer.material;
    // A mesh with an alpha of 0 would blend to no change, so it is dropped before it costs a draw.
    if (!renderer.visible || renderer.mesh.empty() || material.color.a <= 0.0f) return;
    // A name shorter than the prefix compares as different, so no length test is needed.
    if (material.name.compare(0, kCloudPrefix.size(), kCloudPrefix) == 0) {
        const CloudDefinition& cloud = content.Cloud(material.name);
        // Only the position and the lengths of the X and Y axes are kept: the quad is turned to
        // the camera later, so the node's rotation has no effect on it.
        clouds.push_back({glm::vec3(model[3]),
                          {glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1]))},
                          cloud.color * material.color,
                          textures.Get(cloud.texture).id,
                          static_cast<int>(VariationHash(renderer.variation) % kPuffVariants),
                          0.0f});
        return;
    }
    MeshItem item;
    item.model = model;
    item.color = material.color;
    item.uvOffset = material.mainTextureOffset;
    item.mesh = meshes.Find(renderer.mesh);
    item.texture = textures.Get(material.mainTexture).id;
    item.textureName = &material.mainTexture;
    // Mesh in the high half, texture in the low: mesh 2 with texture 5 gives 0x0000000200000005.
    // Sorting by key therefore groups by mesh first, then by texture.
    item.key = (static_cast<std::uint64_t>(item.mesh) << 32) | item.texture;
    // Filled in by Frame's cull test, once the eye is known.
    item.depth = 0.0f;
    (material.color.a < 1.0f ? transparent : opaque).push_back(item);
}

// Opaque meshes are drawn nearest first, so the depth test rejects what
// they hide before it is shaded (the CPU renderer shades only what passes),
// while the meshes that share a mesh and texture still go in one draw: the
// batches are ordered by their nearest member, and within a batch its
// instances go nearest first.
void SceneRenderer::Impl::OrderOpaqueFrontToBack() {
    // Sorting by depth within a key puts the nearest member at the front of its batch, where its
    // depth is read below.
    std::sort(opaque.begin(), opaque.end(), [](const MeshItem& a, const MeshItem& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.depth < b.depth;
    });
    opaqueBatches.clear();
    for (size_t begin = 0; begin < opaque.size();) {
        size_t end = begin + 1;
        while (end < opaque.size() && opaque[end].key == opaque[begin].key) ++end;
        // For example, key A at depths 5 and 9 and key B at 2 and 30 give batches with nearest 5
        // and 2, so the draw order is B2, B30, A5, A9. The far B goes before the near A: that is
        // the price of keeping B in one draw.
        opaqueBatches.push_back({begin, end, opaque[begin].depth});
        begin = end;
    }
    // (std::stable_sort would allocate: the frame draws without allocating.)
    std::sort(opaqueBatches.begin(), opaqueBatches.end(), [](const OpaqueBatch& a, const OpaqueBatch& b) {
        if (a.nearest != b.nearest) return a.nearest < b.nearest;
        // No two batches share a `begin`, so equal depths still have one fixed order from the
        // sort.
        return a.begin < b.begin;
    });
    sortedOpaque.clear();
    for (const OpaqueBatch& batch : opaqueBatches)
        sortedOpaque.insert(sortedOpaque.end(), opaque.begin() + static_cast<std::ptrdiff_t>(batch.begin),
                            opaque.begin() + static_cast<std::ptrdiff_t>(batch.end));
    // Copied back into `opaque`, since its order must be the one in which Frame uploads the
    // instances.
    opaque.assign(sortedOpaque.begin(), sortedOpaque.end());
}

// Needs meshProgram in use and the instances uploaded in the order of `items`, starting at
// `firstInstance`. Only neighbours with equal keys are merged, so the transparent list keeps its
// back-to-front order and may use several draws for one mesh and texture.
void SceneRenderer::Impl::DrawMeshes(const std::vector<MeshItem>& items, int firstInstance, bool opaquePass,
                                     gl::RenderStats& stats) {
    glUniform1f(meshU.opaque, opaquePass ? 1.0f : 0.0f);
    glActiveTexture(GL_TEXTURE0);
    for (size_t begin = 0; begin < items.size();) {
        size_t end = begin + 1;
        while (end < items.size() && items[end].key == items[begin].key) ++end;
        const MeshItem& first = items[begin];
        const MeshTraits& traits = meshes.Traits(first.mesh);
        // Set both ways, because the batch before, or the sky and cloud passes, may have left
        // culling in either state.
        if (traits.twoSided) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
        }
        glBindTexture(GL_TEXTURE_2D, first.texture);
        // Per-draw uniforms are enough here: the repeat depends on the texture and the glow on the
        // mesh, and a batch shares both.
        glUniform1f(meshU.repeatUnits, content.RepeatUnits(*first.textureName));
        glUniform1f(meshU.emissive, traits.emissive ? 1.0f : 0.0f);
        const int count = static_cast<int>(end - begin);
        const gl::Mesh& mesh = meshes.Mesh(first.mesh);
        instances.Draw(mesh, firstInstance + static_cast<int>(begin), count);
        // Widened before the multiplication, so a large batch cannot overflow an int.
        stats.Count(static_cast<long long>(mesh.Triangles()) * count);
        begin = end;
    }
}

void SceneRenderer::Impl::DrawSky(const SkyDefinition& sky, const glm::mat4& projection, const glm::mat4& view,
                                  float rotationDeg, gl::RenderStats& stats) {
    // Directions only: the eye's rotation without its position.
    const glm::mat4 rotationOnly = glm::mat4(glm::mat3(view));
    // Turns a point on the screen back into a direction in the world. Leaving out the eye's
    // position keeps the sky from shifting as the camera moves.
    const glm::mat4 inverse = glm::inverse(projection * rotationOnly);
    // The transpose of a rotation is its inverse, so this takes a world direction into the sky's
    // own unturned frame. The sun direction is passed unturned for that reason, while Frame turns
    // it the other way for the meshes.
    const glm::mat3 skyFromWorld =
        glm::transpose(glm::mat3(glm::rotate(glm::mat4(1.0f), glm::radians(rotationDeg), glm::vec3(0.0f, 1.0f, 0.0f))));
    skyProgram.Use();
    glUniformMatrix4fv(skyU.inverseViewProjection, 1, GL_FALSE, &inverse[0][0]);
    glUniformMatrix3fv(skyU.skyFromWorld, 1, GL_FALSE, &skyFromWorld[0][0]);
    glUniform3fv(skyU.zenith, 1, &sky.zenith[0]);
    glUniform3fv(skyU.horizon, 1, &sky.horizon[0]);
    glUniform3fv(skyU.ground, 1, &sky.ground[0]);
    glUniform3fv(skyU.sunDirection, 1, &sky.sunDirection[0]);
    glUniform3fv(skyU.sunColor, 1, &sky.sunColor[0]);
    // As a cosine, a larger sun is a smaller number: 60 degrees gives 0.5.
    glUniform1f(skyU.sunCos, std::cos(glm::radians(sky.sunSizeDeg)));
    glUniform1f(skyU.cirrus, sky.cirrus);
    glUniform1f(skyU.stars, sky.stars);
    glUniform1i(skyU.detail, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, skyDetail->id);
    glDisable(GL_CULL_FACE);
    // The cleared depth is 1, the same as the far plane's, so GL_LESS would reject the sky
    // everywhere.
    glDepthFunc(GL_LEQUAL);
    // Stays off for the rest of the frame: clouds, transparent meshes and particles are tested
    // against the opaque depth but do not hide one another. Render turns it on again.
    glDepthMask(GL_FALSE);
    glBindVertexArray(emptyVao);
    // One triangle larger than the view covers it, its corners made without vertex data.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    stats.Count(1);
}

void SceneRenderer::Impl::BuildClouds(int qualityLevel, const glm::vec3& right, const glm::vec3& up) {
    if (qualityLevel <= 0) {
        // Every second cloud, in scene order, so the same ones stay.
        size_t kept = 0;
        // `kept` never passes `i`, so no cloud is overwritten before it is read; five clouds leave
        // numbers 0, 2 and 4. Thinning after the depth sort would change the choice as the camera
        // moves, and clouds would flicker.
        for (size_t i = 0; i < clouds.size(); i += 2) clouds[kept++] = clouds[i];
        clouds.resize(kept);
    }
    // Farthest first for blending. At equal depth, clouds of one texture come together, which
    // saves a run.
    std::sort(clouds.begin(), clouds.end(), [](const CloudItem& a, const CloudItem& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.texture < b.texture;
    });
    for (const CloudItem& cloud : clouds) {
        if (cloudRuns.empty() || cloudRuns.back().texture != cloud.texture)
            cloudRuns.push_back({VertexCount(spriteFloats), 0, cloud.texture});
        const float scale =
            SpriteScale(std::max(cloud.sizeUnits.x, cloud.sizeUnits.y), std::sqrt(cloud.depth), spriteLimitPerUnit);
        const glm::vec3 x = right * (cloud.sizeUnits.x * 0.5f * scale);
        const glm::vec3 y = up * (cloud.sizeUnits.y * 0.5f * scale);
        // The puffs lie in a 2 by 2 sheet, each half the texture wide and high: variant 2 starts
        // at (0, 0.5) and variant 3 at (0.5, 0.5).
        const glm::vec2 cell(static_cast<float>(cloud.variant % 2) * 0.5f,
                             static_cast<float>(cloud.variant / 2) * 0.5f);
        const glm::vec3& p = cloud.position;
        PushQuad(spriteFloats, p - x - y, p + x - y, p + x + y, p - x + y, cell, cell + 0.5f, cloud.color);
        cloudRuns.back().count += 6;
    }
}

// Appends to `spriteFloats` after the clouds: first the smoke run, then the glow run, so that each
// goes out in one draw with its own blending.
void SceneRenderer::Impl::BuildParticles(int qualityLevel, const glm::vec3& eye, const glm::vec3& right,
                                         const glm::vec3& up, gl::RenderStats& stats) {
    for (const EffectItem& item : effects) {
        const ParticleEffect& effect = *item.effect;
        const EffectDefinition& definition = content.Effect(effect.effect);
        ParticleEmitter emitter;
        emitter.position = item.position;
        emitter.forward = item.forward;
        emitter.timeSec = effect.TimeSec();
        emitter.looping = effect.looping;
        // The play count is part of the seed as well as the variation, so a replayed effect is
        // seeded anew, while the time is handed over separately.
        emitter.seed = EffectSeed(effect.Variation(), effect.PlayCount());
        EmitParticles(definition, emitter, ParticleCount(definition, qualityLevel), billboards);
    }
    stats.particles += static_cast<int>(billboards.size());
    // Blended smoke first, farthest first; added light needs no order.
    auto smokeEnd =
        std::partition(billboards.begin(), billboards.end(), [](const Billboard& b) { return !b.additive; });
    std::sort(billboards.begin(), smokeEnd, [&](const Billboard& a, const Billboard& b) {
        return glm::dot(a.position - eye, a.position - eye) > glm::dot(b.position - eye, b.position - eye);
    });
    smokeRun = {VertexCount(spriteFloats), 0, smokeTexture->id};
    // Its start is not known until the smoke has been written.
    glowRun = {0, 0, dotTexture->id};
    for (auto it = billboards.begin(); it != billboards.end(); ++it) {
        // The first additive billboard closes the smoke run and opens the glow run.
        if (it == smokeEnd) {
            smokeRun.count = VertexCount(spriteFloats) - smokeRun.first;
            glowRun.first = VertexCount(spriteFloats);
        }
        const Billboard& b = *it;
        // A streak reaches its own length both ways from the centre, so it counts twice: a size of
        // 1 with a streak of length 2 makes a quad 5 long, and that length is what gets bounded.
        const float scale =
            SpriteScale(b.sizeUnits + 2.0f * glm::length(b.streak), glm::length(b.position - eye), spriteLimitPerUnit);
        const float size = b.sizeUnits * scale;
        glm::vec3 x = right * (size * 0.5f);
        glm::vec3 y = up * (size * 0.5f);
        // Below this length the streak has no usable direction to normalise, and the plain
        // camera-facing square stays.
        if (glm::dot(b.streak, b.streak) > 1e-8f) {
            // Stretched along its motion, as wide as its size across the view.
            const glm::vec3 side = glm::cross(b.streak, eye - b.position);
            // Seen end on, the streak is parallel to the line of sight and the cross product
            // vanishes; the square from above is kept.
            if (glm::dot(side, side) > 1e-10f) {
                x = glm::normalize(side) * (size * 0.5f);
                y = b.streak * scale + glm::normalize(b.streak) * (size * 0.5f);
            }
        }
        const glm::vec3& p = b.position;
        PushQuad(spriteFloats, p - x - y, p + x - y, p + x + y, p - x + y, {0.0f, 0.0f}, {1.0f, 1.0f}, b.color);
    }
    // Without additive billboards the loop never meets `smokeEnd`, so the runs are closed here.
    // With no billboards at all both counts come out as 0.
    if (smokeEnd == billboards.end()) {
        smokeRun.count = VertexCount(spriteFloats) - smokeRun.first;
        glowRun.first = VertexCount(spriteFloats);
    }
    glowRun.count = VertexCount(spriteFloats) - glowRun.first;
}

// Builds a ribbon turned to the eye for each trail, all in a single run. A trail of n points gives
// n - 1 segments of 6 vertices.
void SceneRenderer::Impl::BuildTrails(const glm::vec3& eye) {
    trailRun = {VertexCount(spriteFloats), 0, dotTexture->id};
    const TrailDefinition& style = content.trail;
    for (const TrailItem& item : trails) {
        const TrailEffect& trail = *item.trail;
        const int points = trail.PointCount();
        // Point 0 is the head (the newest); the ribbon narrows and fades to
        // nothing at the oldest.
        glm::vec3 previousLeft(0.0f), previousRight(0.0f);
        glm::vec4 previousColour(0.0f);
        for (int k = 0; k < points; ++k) {
            const glm::vec3 p = trail.Point(k);
            // The direction through the neighbours on both sides, which smooths the bends. The
            // clamped indices make it one-sided at the ends: with 5 points, k = 0 uses points 1
            // and 0, and k = 4 uses 4 and 3.
            const glm::vec3 along = trail.Point(std::min(k + 1, points - 1)) - trail.Point(std::max(k - 1, 0));
            glm::vec3 side = glm::cross(along, eye - p);
            const float sideLength = glm::length(side);
            const float t = static_cast<float>(k) / static_cast<float>(points - 1);
            // The cross product's length is arbitrary, so it is divided out. A width of 2 at the
            // middle of a trail (t = 0.5) gives a half width of 0.5. Where the trail runs straight
            // at the eye there is no side, and the ribbon pinches to a line.
            side = sideLength > 1e-6f ? side * (style.widthUnits * 0.5f * (1.0f - t) / sideLength) : glm::vec3(0.0f);
            // Only the tint's rgb is used; the opacity comes from the trail's style.
            const glm::vec4 colour(glm::vec3(item.color), style.headAlpha * (1.0f - t));
            const glm::vec3 left = p - side;
            const glm::vec3 right = p + side;
            // A segment joins this pair of edge points to the previous pair, so neighbours share
            // their edge and leave no gap.
            if (k > 0) {
                // The texture's middle column is bright across v and dark at its edges.
                PushVertex(spriteFloats, previousLeft, 0.5f, 0.0f, previousColour);
                PushVertex(spriteFloats, previousRight, 0.5f, 1.0f, previousColour);
                PushVertex(spriteFloats, right, 0.5f, 1.0f, colour);
                PushVertex(spriteFloats, previousLeft, 0.5f, 0.0f, previousColour);
                PushVertex(spriteFloats, right, 0.5f, 1.0f, colour);
                PushVertex(spriteFloats, left, 0.5f, 0.0f, colour);
            }
            previousLeft = left;
            previousRight = right;
            previousColour = colour;
        }
    }
    trailRun.count = VertexCount(spriteFloats) - trailRun.first;
}

// Expects the sprite program in use, blending on, texture unit 0 active and the frame's vertices
// uploaded. The blend function is set on each call, as smoke and glow alternate.
void SceneRenderer::Impl::DrawSprites(const SpriteRun& run, bool additive, gl::RenderStats& stats) {
    if (run.count <= 0) return;
    if (additive) {
        // Added light: the source times its alpha goes on top of what is there. In both modes the
        // factors for alpha are zero and one, so the target's own alpha is left as it was.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    } else {
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    }
    glUniform1f(spriteU.additive, additive ? 1.0f : 0.0f);
    glBindTexture(GL_TEXTURE_2D, run.texture);
    sprites.DrawRange(run.first, run.count);
    stats.Count(run.count / 3);
}

void SceneRenderer::Impl::Frame(World& world, glm::ivec2 sizePx, int qualityLevel, gl::RenderStats& stats,
                                glm::mat4& viewProjection) {
    // Must be reset before Gather, which keeps the first camera it meets and would otherwise hold
    // on to the last frame's.
    camera = nullptr;
    opaque.clear();
    transparent.clear();
    clouds.clear();
    effects.clear();
    trails.clear();
    billboards.clear();
    instanceFloats.clear();
    spriteFloats.clear();
    cloudRuns.clear();
    Gather(world.Root(), glm::mat4(1.0f));

    const EngineSettings& settings = world.settings();
    const SkyDefinition& sky = content.Sky(settings.skyboxMaterial);
    glViewport(0, 0, sizePx.x, sizePx.y);
    // glClear obeys the depth mask, so with writes off the depth would not be cleared.
    glDepthMask(GL_TRUE);
    // Without a camera the view is just the fog colour, and `viewProjection` keeps its earlier
    // value.
    if (!camera) {
        glClearColor(sky.fog.r, sky.fog.g, sky.fog.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    // The sky is drawn opaque at the far plane over every pixel the opaque
    // meshes leave, so the colour a clear would write is never seen: only
    // depth is cleared, which saves writing the whole view once.
    glClear(GL_DEPTH_BUFFER_BIT);

    // The eye: the camera node's pose, looking along +Z (left-handed view,
    // as Camera's own matrices); the aspect is the target's.
    const Node& eyeNode = camera->node();
    const glm::vec3 eye = eyeNode.Position();
    const glm::quat eyeRotation = eyeNode.Rotation();
    // Built from position and rotation alone, so a scale on the camera's node or its parents does
    // not distort the view.
    const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(eyeRotation));
    const float aspect = static_cast<float>(sizePx.x) / static_cast<float>(sizePx.y);
    const glm::mat4 projection =
        glm::perspectiveLH_NO(glm::radians(camera->fieldOfViewDeg), aspect, camera->nearClip, camera->farClip);
    viewProjection = projection * view;
    // Half the view's height at a distance of one unit is tan(fov / 2).
    spriteLimitPerUnit = std::tan(glm::radians(camera->fieldOfViewDeg) * 0.5f);
    // The camera's own axes in the world, along which the clouds and the unstreaked particles are
    // spread.
    const glm::vec3 right = eyeRotation * glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 up = eyeRotation * glm::vec3(0.0f, 1.0f, 0.0f);
    const Frustum frustum(viewProjection);

    // The sun turns with the sky.
    const glm::vec3 sunDirection =
        glm::mat3(glm::rotate(glm::mat4(1.0f), glm::radians(settings.skyRotationDeg), glm::vec3(0.0f, 1.0f, 0.0f))) *
        sky.sunDirection;
    const glm::vec3 ambient = glm::vec3(settings.ambientLight) * sky.ambientScale;
    const glm::vec2 fogRange(sky.fogStartUnits, sky.fogEndUnits);

    // Meshes outside the view cost nothing; the rest are ordered for batching
    // (opaque) or back to front (transparent).
    auto outside = [&](MeshItem& item) {
        // Besides testing for visibility this stores the distance from the eye, so it has to run
        // over both lists before they are sorted.
        const glm::vec3 centre(item.model[3]);
        // The largest axis scale bounds the sphere under uneven scaling: a box of 2 by 4 by 1 gets
        // 0.8661 x 4 = 3.46, more than it needs but never too little. The constant is sqrt(3) / 2
        // rounded up.
        const float radius =
            kUnitMeshRadius * std::max({glm::length(glm::vec3(item.model[0])), glm::length(glm::vec3(item.model[1])),
                                        glm::length(glm::vec3(item.model[2]))});
        item.depth = glm::length(centre - eye);
        return !frustum.Sees(centre, radius);
    };
    opaque.erase(std::remove_if(opaque.begin(), opaque.end(), outside), opaque.end());
    transparent.erase(std::remove_if(transparent.begin(), transparent.end(), outside), transparent.end());
    OrderOpaqueFrontToBack();
    // Blending needs depth order first; the key only breaks ties, so that equal meshes at one
    // distance can share a draw.
    std::sort(transparent.begin(), transparent.end(), [](const MeshItem& a, const MeshItem& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.key < b.key;
    });
    // Opaque first, then transparent: the draws below find their instances by this order, so it
    // must agree with the `firstInstance` each is given.
    for (const std::vector<MeshItem>* list : {&opaque, &transparent})
        for (const MeshItem& item : *list) {
            // A glm matrix is 16 floats in a row, column after column. The two zeros at the end
            // fill the instance up to kInstanceFloats.
            const float* m = &item.model[0][0];
            instanceFloats.insert(instanceFloats.end(), m, m + 16);
            instanceFloats.insert(instanceFloats.end(), {item.color.r, item.color.g, item.color.b, item.color.a,
                                                         item.uvOffset.x, item.uvOffset.y, 0.0f, 0.0f});
        }
    instances.Upload(instanceFloats.data(), static_cast<int>(opaque.size() + transparent.size()));

    // 1. Opaque meshes.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // meshes wind clockwise seen from outside (meshes.h)
    meshProgram.Use();
    glUniformMatrix4fv(meshU.viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
    glUniform1i(meshU.texture, 0);
    glUniform3fv(meshU.sunDirection, 1, &sunDirection[0]);
    glUniform3fv(meshU.sunColor, 1, &sky.sunColor[0]);
    glUniform3fv(meshU.ambient, 1, &ambient[0]);
    glUniform3fv(meshU.cameraPosition, 1, &eye[0]);
    glUniform3fv(meshU.fogColor, 1, &sky.fog[0]);
    glUniform2fv(meshU.fogRange, 1, &fogRange[0]);
    DrawMeshes(opaque, 0, true, stats);

    // 2. The sky, where nothing was drawn.
    DrawSky(sky, projection, view, settings.skyRotationDeg, stats);

    // The sprites of the frame, uploaded at once.
    for (CloudItem& cloud : clouds) cloud.depth = glm::dot(cloud.position - eye, cloud.position - eye);
    // The three builders append to one buffer and note their ranges in it, so the upload has to
    // wait until the last has run. BuildClouds also needs the depths set just above.
    BuildClouds(qualityLevel, right, up);
    // Counted after the thinning, so these are the clouds kept for drawing.
    stats.clouds += static_cast<int>(clouds.size());
    BuildParticles(qualityLevel, eye, right, up, stats);
    BuildTrails(eye);
    sprites.Upload(spriteFloats.data(), VertexCount(spriteFloats));

    // 3. Clouds, blended over the sky and the far meshes.
    glEnable(GL_BLEND);
    // The opaque pass may have left culling on for its last mesh; sprites must show whichever way
    // they wind.
    glDisable(GL_CULL_FACE);
    spriteProgram.Use();
    glUniformMatrix4fv(spriteU.viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
    glUniform3fv(spriteU.cameraPosition, 1, &eye[0]);
    glUniform1i(spriteU.texture, 0);
    glUniform3fv(spriteU.fogColor, 1, &sky.fog[0]);
    glUniform2fv(spriteU.fogRange, 1, &fogRange[0]);
    for (const SpriteRun& run : cloudRuns) DrawSprites(run, false, stats);

    // 4. Transparent meshes, back to front.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    // Uniforms belong to the program, so the camera, sun and fog values from the opaque pass still
    // hold and only the per-draw ones are set again.
    meshProgram.Use();
    // The transparent instances lie right behind the opaque ones in the buffer.
    DrawMeshes(transparent, static_cast<int>(opaque.size()), false, stats);

    // 5 and 6. Particles, then trails.
    glDisable(GL_CULL_FACE);
    // The clouds' uniforms still hold here in the same way.
    spriteProgram.Use();
    DrawSprites(smokeRun, false, stats);
    DrawSprites(glowRun, true, stats);
    DrawSprites(trailRun, true, stats);
}

// Impl gets a reference to `content`, not a copy, so it sees what Init loads later.
SceneRenderer::SceneRenderer(gl::TextureCache& textures) : impl(std::make_unique<Impl>(textures, content)) {}

// Defined here, where Impl is complete; the unique_ptr could not delete it from the header.
SceneRenderer::~SceneRenderer() = default;

bool SceneRenderer::Init(std::string& error) {
    // Loaded into a local first, so a failed load leaves the present content as it was.
    RenderContent loaded;
    if (!loaded.Load(error)) return false;
    // Assigned in place: the object Impl refers to stays the same and only its contents change.
    content = std::move(loaded);
    return impl->Init(error);
}

void SceneRenderer::Render(World& world, glm::ivec2 sizePx, int qualityLevel, gl::RenderStats& stats) {
    // An empty target has nothing to draw, and a height of 0 would divide by zero in the aspect
    // ratio.
    if (sizePx.x <= 0 || sizePx.y <= 0) return;
    impl->Frame(world, sizePx, std::clamp(qualityLevel, 0, 2), stats, viewProjection);
    // Puts back the state the passes changed, so that whatever draws next does not inherit the
    // depth test, blending, culling or the disabled depth writes.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glBindVertexArray(0);
    glUseProgram(0);
}

// Finds the camera without drawing a frame: depth first, skipping inactive subtrees and disabled
// cameras, and null when there is none.
Camera* SceneRenderer::MainCamera(World& world) {
    // A lambda cannot name itself, so it is passed to itself as `self` for the recursion.
    auto find = [](auto& self, const Node& node) -> Camera* {
        if (!node.activeSelf()) return nullptr;
        for (const auto& component : node.components())
            if (auto* camera = dynamic_cast<Camera*>(component.get()); camera && camera->enabled()) return camera;
        for (const auto& child : node.children())
            if (Camera* found = self(self, *child)) return found;
        return nullptr;
    };
    return find(find, world.Root());
}

}  // namespace sky
