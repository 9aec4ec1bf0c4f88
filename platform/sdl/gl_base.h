// The OpenGL base the desktop renderer stands on: contexts, programs,
// meshes, streamed buffers, textures, framebuffers, draw statistics and PNG
// output.
//
// Provides:
//   OffscreenContext: an OpenGL 3.3 core context without a display (EGL,
//     Mesa's surfaceless platform), for the headless game's screenshots and
//     the render tests. The window's context is made by the SDL window.
//   Program: a shader program from GLSL sources written in the common subset
//     of GLSL 3.30 and GLSL ES 3.00; the version line (and precision for ES)
//     is added here, so a phone port needs no new shaders.
//   Mesh, StreamBuffer: static and per-frame vertex data.
//   InstanceBuffer: per-instance data refilled every frame (model matrices,
//     colours) for instanced draws of a Mesh.
//   Texture, TextureCache: textures by content name; a PNG of the content
//     folder is loaded on first use; generated textures are registered by
//     name; a missing one reads as plain white and is reported once.
//   Framebuffer: an offscreen target with colour and depth (optionally
//     multisampled), resolved and read back as RGBA rows, top row first.
//   RenderStats: draw calls and triangles of a frame.
//   WritePng: RGBA rows to a PNG file.
//
// Threading: the thread whose context is current (the main loop). Units:
// pixels for sizes.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sky::gl {

enum class ShaderDialect { Desktop330, Es300 };

// The dialect programs are built for (desktop unless set).
void SetShaderDialect(ShaderDialect dialect);
ShaderDialect CurrentShaderDialect();

class OffscreenContext {
public:
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    // An offscreen context, current on return; null with `error` when the
    // system has no usable EGL.
    static std::unique_ptr<OffscreenContext> Create(std::string& error);
    void MakeCurrent();
    std::string Description() const;  // version and renderer

private:
    OffscreenContext() = default;
    void* display = nullptr;
    void* context = nullptr;
};

class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Sources without a version line. False with the compiler's message.
    bool Build(const std::string& vertexSource, const std::string& fragmentSource, std::string& error);
    void Use() const;
    GLuint Id() const { return program; }
    GLint Uniform(const char* name);  // cached; -1 when the program has none

    void Set(const char* name, int value);
    void Set(const char* name, float value);
    void Set(const char* name, const glm::vec2& value);
    void Set(const char* name, const glm::vec3& value);
    void Set(const char* name, const glm::vec4& value);
    void Set(const char* name, const glm::mat4& value);
    void Set(const char* name, const glm::mat3& value);

private:
    GLuint program = 0;
    std::unordered_map<std::string, GLint> uniforms;
};

// Position, normal, texture coordinate: the vertex of every lit mesh.
struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec2 uv{0.0f};
};

class Mesh {
public:
    Mesh() = default;
    ~Mesh();
    Mesh(Mesh&& other) noexcept;
    Mesh& operator=(Mesh&& other) noexcept;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    void Upload(const std::vector<Vertex>& vertices, const std::vector<std::uint32_t>& indices);
    void Draw() const;
    // Draws `count` instances; per-instance attributes are bound by the caller
    // to locations 3 and up while this mesh's vertex array is bound.
    void DrawInstanced(int count) const;
    void Bind() const;
    int Triangles() const { return indexCount / 3; }

private:
    void Release();
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ibo = 0;
    int indexCount = 0;
};

// A vertex buffer refilled every frame (batches of quads, particles).
class StreamBuffer {
public:
    ~StreamBuffer();
    // Describes the vertex layout once: attribute i has `components` floats.
    void Init(const std::vector<int>& componentsPerAttribute);
    // Uploads `floats` and draws them as triangles (vertexCount vertices).
    void Draw(const float* floats, int vertexCount, GLenum mode = GL_TRIANGLES);
    // Uploads once for several draws of parts of the same data (one per
    // texture or blend mode): vertices [firstVertex, firstVertex + count).
    void Upload(const float* floats, int vertexCount);
    void DrawRange(int firstVertex, int vertexCount, GLenum mode = GL_TRIANGLES);
    int FloatsPerVertex() const { return stride; }

private:
    GLuint vao = 0;
    GLuint vbo = 0;
    int stride = 0;
    std::size_t capacityBytes = 0;
};

// Per-instance attributes of instanced Mesh draws, refilled every frame. An
// instance is `floatsPerInstance` floats (a multiple of 4), read by the
// vertex shader as consecutive vec4 attributes from location 3 (a mat4 takes
// four locations), so a batch of any size is one draw call.
class InstanceBuffer {
public:
    InstanceBuffer() = default;
    ~InstanceBuffer();
    InstanceBuffer(const InstanceBuffer&) = delete;
    InstanceBuffer& operator=(const InstanceBuffer&) = delete;

    static constexpr GLuint kFirstLocation = 3;

    void Init(int floatsPerInstance);
    // Replaces the buffer's contents with `instanceCount` instances.
    void Upload(const float* floats, int instanceCount);
    // Draws instances [firstInstance, firstInstance + instanceCount) of the
    // last upload with `mesh`.
    void Draw(const Mesh& mesh, int firstInstance, int instanceCount);

private:
    GLuint vbo = 0;
    int floatsPer = 0;
    std::size_t capacityBytes = 0;
};

struct Texture {
    GLuint id = 0;
    int widthPx = 0;
    int heightPx = 0;
};

class TextureCache {
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture named `name`: a registered one, else the PNG at that path
    // under the content root ("Pictures/UI/panel.png"), else the
    // tiling PNG "Pictures/Textures/<name>.png" ("paint/red" is
    // "Pictures/Textures/paint/red.png"). Plain white when there is none.
    const Texture& Get(const std::string& name);
    bool Has(const std::string& name);
    // A texture made in code from RGBA rows (top row first).
    const Texture& Register(const std::string& name, const std::vector<std::uint8_t>& rgba, int widthPx, int heightPx,
                            bool repeat = false, bool mipmaps = true);
    const Texture& White();

private:
    const Texture* Load(const std::string& name);
    std::map<std::string, Texture> textures;
    std::map<std::string, bool> missing;
};

// Draws a texture over a whole framebuffer with one triangle, filtered.
// The CPU renderer copies this way in a fraction of a framebuffer blit's
// time (it scales a blit pixel by pixel on one thread).
class TextureCopy {
public:
    TextureCopy() = default;
    ~TextureCopy();
    TextureCopy(const TextureCopy&) = delete;
    TextureCopy& operator=(const TextureCopy&) = delete;

    bool Init(std::string& error);
    // Leaves `drawFramebuffer` bound, with no depth test, blending, culling
    // or scissor, and its viewport the whole of `drawSizePx`.
    void Draw(GLuint texture, GLuint drawFramebuffer, glm::ivec2 drawSizePx);

private:
    Program program;
    GLuint vao = 0;
};

class Framebuffer {
public:
    ~Framebuffer();
    // (Re)creates the targets when the size or samples change.
    void Ensure(glm::ivec2 sizePx, int samples = 0);
    void Bind() const;
    glm::ivec2 Size() const { return size; }
    int Samples() const { return sampleCount; }
    GLuint ColorTexture() const { return resolveColor ? resolveColor : color; }
    // Resolves multisampling into the colour texture (no-op without).
    void Resolve();
    // Resolves and copies the colour onto `drawFramebuffer`, scaled to its
    // `drawSizePx` (filtered when the sizes differ); leaves it bound.
    void StretchTo(TextureCopy& copy, GLuint drawFramebuffer, glm::ivec2 drawSizePx);
    // The pixels as RGBA rows, top row first.
    std::vector<std::uint8_t> ReadPixels();

private:
    void Release();
    GLuint fbo = 0;
    GLuint color = 0;  // texture (single sample) or renderbuffer (multisampled)
    GLuint depth = 0;
    GLuint resolveFbo = 0;
    GLuint resolveColor = 0;
    glm::ivec2 size{0};
    int sampleCount = 0;
};

struct RenderStats {
    int drawCalls = 0;
    long long triangles = 0;
    int particles = 0;  // particle billboards drawn
    int clouds = 0;     // cloud billboards drawn
    void Reset() { *this = RenderStats{}; }
    void Count(long long triangleCount) {
        ++drawCalls;
        triangles += triangleCount;
    }
};

// The RGBA rows (top row first) of the PNG at `relativePath` under the
// content root; false when there is no such file or it is not a picture.
bool ReadPng(const std::string& relativePath, std::vector<std::uint8_t>& rgba, int& widthPx, int& heightPx);
// Reads the bound framebuffer's pixels as RGBA rows, top row first.
std::vector<std::uint8_t> ReadBoundPixels(glm::ivec2 sizePx);
// Writes RGBA rows (top row first) as a PNG, whole or not at all and only
// over a regular file (WriteWholeFile); false when the file cannot be
// written, with why.
bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int widthPx, int heightPx,
              std::string& error);
bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int widthPx, int heightPx);

}  // namespace sky::gl
