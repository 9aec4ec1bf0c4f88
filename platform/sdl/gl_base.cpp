/*
 * Wraps OpenGL objects in owners that create, fill and finally delete them. Program compiles two
 * GLSL sources behind a dialect header; Mesh, StreamBuffer and InstanceBuffer carry vertex data to
 * draw calls; TextureCache maps names to textures, loading PNGs on demand and falling back to
 * white. Framebuffer is drawn to offscreen, and its pixels leave through a resolve step, stretched
 * by TextureCopy or read back as flipped rows that WritePng can encode. The GL calls need a
 * current context and change its bindings, so the order of binds matters throughout.
 */
#include "platform/sdl/gl_base.h"

#include <algorithm>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>

#include "platform/file_write.h"
#include "platform/log.h"
#include "platform/resources.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace sky::gl {
namespace {

// Shared by the whole process and read at each compile, so a change affects later builds and
// leaves programs already linked as they were.
ShaderDialect gDialect = ShaderDialect::Desktop330;

std::string Prefix() {
    return gDialect == ShaderDialect::Es300 ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                            : "#version 330 core\n";
}

// Returns a shader the caller must delete, or 0 with `error` set and nothing left to delete.
// `error` is untouched on success.
GLuint Compile(GLenum kind, const std::string& source, std::string& error) {
    const std::string full = Prefix() + source;
    GLuint shader = glCreateShader(kind);
    const char* text = full.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // At least one character, so the buffer is never empty even when the driver reports a log
        // length of 0.
        std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        error = (kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

void SetShaderDialect(ShaderDialect dialect) { gDialect = dialect; }
ShaderDialect CurrentShaderDialect() { return gDialect; }

// ---------------------------------------------------------------- Program

Program::~Program() {
    if (program) glDeleteProgram(program);
}

// Builds into local handles and swaps them in only after a successful link, so a failed rebuild
// leaves the previous program and its cached uniforms working.
bool Program::Build(const std::string& vertexSource, const std::string& fragmentSource, std::string& error) {
    GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource, error);
    if (!vertex) return false;
    GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fragment) {
        // The vertex shader compiled but has no program to belong to yet, so it has to be deleted
        // here.
        glDeleteShader(vertex);
        return false;
    }
    GLuint linked = glCreateProgram();
    glAttachShader(linked, vertex);
    glAttachShader(linked, fragment);
    glLinkProgram(linked);
    // GL only marks an attached shader for deletion, so the linked program keeps what it needs and
    // the shaders go when it is deleted. Doing this before the status check covers the failure
    // path too.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(linked, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(linked, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(linked, length, nullptr, log.data());
        error = "link: " + log;
        glDeleteProgram(linked);
        return false;
    }
    if (program) glDeleteProgram(program);
    program = linked;
    // Locations belong to one linked program; keeping the old ones could send values to the wrong
    // uniforms.
    uniforms.clear();
    return true;
}

void Program::Use() const { glUseProgram(program); }

// A location of -1 is cached as well, so a name the program lacks is asked for once. GL ignores a
// value sent to -1, which lets Set be called for a uniform the compiler has removed.
GLint Program::Uniform(const char* name) {
    auto it = uniforms.find(name);
    if (it != uniforms.end()) return it->second;
    GLint location = glGetUniformLocation(program, name);
    uniforms.emplace(name, location);
    return location;
}

// The Set overloads write to the program in use, not to this object's own handle, so Use must come
// first. This one also serves samplers, whose value is a texture unit number.
void Program::Set(const char* name, int value) { glUniform1i(Uniform(name), value); }
void Program::Set(const char* name, float value) { glUniform1f(Uniform(name), value); }
void Program::Set(const char* name, const glm::vec2& value) { glUniform2fv(Uniform(name), 1, glm::value_ptr(value)); }
void Program::Set(const char* name, const glm::vec3& value) { glUniform3fv(Uniform(name), 1, glm::value_ptr(value)); }
void Program::Set(const char* name, const glm::vec4& value) { glUniform4fv(Uniform(name), 1, glm::value_ptr(value)); }
void Program::Set(const char* name, const glm::mat4& value) {
    // GL_FALSE means no transpose: glm stores matrices column by column, as GL expects.
    glUniformMatrix4fv(Uniform(name), 1, GL_FALSE, glm::value_ptr(value));
}
void Program::Set(const char* name, const glm::mat3& value) {
    glUniformMatrix3fv(Uniform(name), 1, GL_FALSE, glm::value_ptr(value));
}

// ---------------------------------------------------------------- Mesh

Mesh::~Mesh() { Release(); }

// The handles start at 0 through their member initializers, so the Release inside the assignment
// finds nothing to delete.
Mesh::Mesh(Mesh&& other) noexcept { *this = std::move(other); }

Mesh& Mesh::operator=(Mesh&& other) noexcept {
    if (this != &other) {
        // Frees this mesh's own buffers before their handles are overwritten; the self-assignment
        // test above keeps it from destroying the data being moved.
        Release();
        vao = other.vao;
        vbo = other.vbo;
        ibo = other.ibo;
        indexCount = other.indexCount;
        // Zeroed so that the destructor of `other` does not delete the buffers now owned here.
        other.vao = other.vbo = other.ibo = 0;
        other.indexCount = 0;
    }
    return *this;
}

// Zeroes the handles after deleting, so it can run repeatedly: Upload, move assignment and the
// destructor all go through it.
void Mesh::Release() {
    if (ibo) glDeleteBuffers(1, &ibo);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    vao = vbo = ibo = 0;
    indexCount = 0;
}

// Replaces the whole mesh with new GL objects rather than refilling the old ones. The indices are
// drawn as triangles, three to each, and must refer to entries of `vertices`.
void Mesh::Upload(const std::vector<Vertex>& vertices, const std::vector<std::uint32_t>& indices) {
    Release();
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &ibo);
    // The index buffer binding is stored in the bound vertex array, so it must happen after
    // glBindVertexArray. Draw and DrawInstanced then need only the vertex array and pass a null
    // offset into these indices.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Captures the buffer now bound to GL_ARRAY_BUFFER. Locations 0, 1 and 2 are position, normal
    // and texture coordinate; InstanceBuffer starts at 3 to stay clear of them.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
    // Unbound so that later buffer or attribute calls elsewhere do not alter this mesh's layout.
    glBindVertexArray(0);
    indexCount = static_cast<int>(indices.size());
}

void Mesh::Bind() const { glBindVertexArray(vao); }

void Mesh::Draw() const {
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
}

void Mesh::DrawInstanced(int count) const {
    glBindVertexArray(vao);
    glDrawElementsInstanced(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr, count);
}

// ---------------------------------------------------------------- StreamBuffer

StreamBuffer::~StreamBuffer() {
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
}

// Must run before the first upload, as it creates the buffer and fixes the stride. Attributes are
// packed floats: {2, 2, 4} gives a stride of 8 floats, or 32 bytes, with offsets of 0, 8 and 16
// bytes.
void StreamBuffer::Init(const std::vector<int>& componentsPerAttribute) {
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    stride = 0;
    for (int components : componentsPerAttribute) stride += components;
    int offset = 0;
    for (size_t i = 0; i < componentsPerAttribute.size(); ++i) {
        glEnableVertexAttribArray(static_cast<GLuint>(i));
        glVertexAttribPointer(static_cast<GLuint>(i), componentsPerAttribute[i], GL_FLOAT, GL_FALSE,
                              stride * static_cast<int>(sizeof(float)),
                              reinterpret_cast<void*>(offset * sizeof(float)));
        offset += componentsPerAttribute[i];
    }
    glBindVertexArray(0);
}

void StreamBuffer::Draw(const float* floats, int vertexCount, GLenum mode) {
    if (vertexCount <= 0) return;
    Upload(floats, vertexCount);
    DrawRange(0, vertexCount, mode);
}

// Refills the buffer from its start and leaves the vertex array bound. `floats` must hold
// vertexCount times the stride. A count of zero or less changes nothing, so the earlier contents
// stay.
void StreamBuffer::Upload(const float* floats, int vertexCount) {
    if (vertexCount <= 0) return;
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const std::size_t bytes = static_cast<std::size_t>(vertexCount) * static_cast<std::size_t>(stride) * sizeof(float);
    if (bytes > capacityBytes) {
        // Storage at least doubles when it grows, so slowly rising sizes do not reallocate each
        // time. From 1000 bytes, a need of 1200 allocates 2000; a need of 5000 allocates exactly
        // 5000.
        capacityBytes = std::max(bytes, capacityBytes * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacityBytes), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), floats);
}

// Draws from the last Upload without sending data again; the range must lie within the vertices
// uploaded then.
void StreamBuffer::DrawRange(int firstVertex, int vertexCount, GLenum mode) {
    if (vertexCount <= 0) return;
    glBindVertexArray(vao);
    glDrawArrays(mode, firstVertex, vertexCount);
}

// ---------------------------------------------------------------- InstanceBuffer

InstanceBuffer::~InstanceBuffer() {
    if (vbo) glDeleteBuffers(1, &vbo);
}

void InstanceBuffer::Init(int floatsPerInstance) {
    if (!vbo) glGenBuffers(1, &vbo);
    floatsPer = floatsPerInstance;
    // Forgets the old storage size, so the next Upload with data allocates afresh even when the
    // buffer object is reused.
    capacityBytes = 0;
}

// Has no vertex array of its own: it only fills the buffer, and Draw attaches that to a mesh. Init
// must have set the instance size first, or the byte count is zero.
void InstanceBuffer::Upload(const float* floats, int instanceCount) {
    if (instanceCount <= 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const std::size_t bytes =
        static_cast<std::size_t>(instanceCount) * static_cast<std::size_t>(floatsPer) * sizeof(float);
    if (bytes > capacityBytes) {
        capacityBytes = std::max(bytes, capacityBytes * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacityBytes), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), floats);
}

void InstanceBuffer::Draw(const Mesh& mesh, int firstInstance, int instanceCount) {
    if (instanceCount <= 0) return;
    // The attribute settings below are recorded in the bound vertex array, so the mesh must be
    // bound before them.
    mesh.Bind();
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // The pointers are set for every draw: the batch's first instance is the
    // base offset (OpenGL 3.3 and ES 3.0 have no base-instance draws).
    const GLsizei strideBytes = floatsPer * static_cast<GLsizei>(sizeof(float));
    // With 20 floats per instance the stride is 80 bytes, so a batch starting at instance 10 has
    // its base at byte 800.
    const std::size_t base = static_cast<std::size_t>(firstInstance) * static_cast<std::size_t>(strideBytes);
    // One vec4 per location: 20 floats fill 5 slots, locations 3 to 7. The division drops a
    // remainder, which is why the instance size must be a multiple of 4.
    for (int slot = 0; slot < floatsPer / 4; ++slot) {
        const GLuint location = kFirstLocation + static_cast<GLuint>(slot);
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, strideBytes,
                              reinterpret_cast<void*>(base + static_cast<std::size_t>(slot) * 4 * sizeof(float)));
        // A divisor of 1 advances the attribute once per instance instead of once per vertex.
        glVertexAttribDivisor(location, 1);
    }
    mesh.DrawInstanced(instanceCount);
}

// ---------------------------------------------------------------- TextureCache

TextureCache::~TextureCache() {
    for (auto& [name, texture] : textures)
        if (texture.id) glDeleteTextures(1, &texture.id);
}

// Registering a name again refills the same GL texture and map entry, so ids and references handed
// out earlier stay valid and show the new picture. `rgba` must hold widthPx * heightPx * 4 bytes;
// its first row lands at v = 0. The texture stays bound on the active unit, so bind others after
// this call.
const Texture& TextureCache::Register(const std::string& name, const std::vector<std::uint8_t>& rgba, int widthPx,
                                      int heightPx, bool repeat, bool mipmaps) {
    Texture& texture = textures[name];
    if (!texture.id) glGenTextures(1, &texture.id);
    texture.widthPx = widthPx;
    texture.heightPx = heightPx;
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, widthPx, heightPx, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    } else {
        // GL's default minifying filter reads mipmaps, and a texture without them would count as
        // incomplete, so a plain filter has to be set.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    // Clears an earlier failed lookup, so a name is not listed as both present and missing.
    missing.erase(name);
    return texture;
}

const Texture& TextureCache::White() {
    auto it = textures.find("white");
    if (it != textures.end()) return it->second;
    // 4 x 4 pixels of 4 bytes, all 255: opaque white, which leaves a colour multiplied by it
    // unchanged. Created on first use, when a context exists.
    return Register("white", std::vector<std::uint8_t>(4 * 4 * 4, 255), 4, 4, true, false);
}

// Tries the name as a path, then as a tiling texture: "paint/red" is looked up as it stands and
// then as "Pictures/Textures/paint/red.png". A file that cannot be decoded counts as not found,
// and the next candidate is tried. Null when none works.
const Texture* TextureCache::Load(const std::string& name) {
    std::vector<std::string> candidates = {name};
    // The length test comes first because size() - 4 would wrap round for a shorter name and make
    // compare throw.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0)
        candidates.push_back("Pictures/Textures/" + name + ".png");
    for (const std::string& relative : candidates) {
        auto file = Resources::Resolve(relative);
        if (!file) continue;
        int w = 0;
        int h = 0;
        int channels = 0;
        // The final 4 asks for RGBA whatever the file holds; `channels` receives the file's own
        // count and is not needed.
        unsigned char* pixels = stbi_load(file->c_str(), &w, &h, &channels, 4);
        if (!pixels) continue;
        std::vector<std::uint8_t> rgba(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        stbi_image_free(pixels);
        // Textures of the 3D scene tile; interface pictures do not.
        const bool repeat = relative.rfind("Pictures/Textures/", 0) == 0;
        // Stored under the name asked for, not the path found, so the next Get finds it in the map
        // at once.
        return &Register(name, rgba, w, h, repeat, true);
    }
    return nullptr;
}

// Looks in order at loaded textures, known failures and the disk. A first request may therefore
// read a file and change the texture binding; later ones only search the maps.
const Texture& TextureCache::Get(const std::string& name) {
    if (name.empty()) return White();
    auto it = textures.find(name);
    if (it != textures.end()) return it->second;
    if (missing.count(name)) return White();
    if (const Texture* loaded = Load(name)) return *loaded;
    // Remembered so that a name used in every frame costs one disk search and one warning.
    // Register lifts the mark if the texture turns up later.
    missing[name] = true;
    Debug::Diagnostic(LogLevel::Warning, "no texture " + name + "; drawn plain");
    return White();
}

// May load the texture as a side effect. A failure is not recorded here, so a later Get still
// searches and gives its warning.
bool TextureCache::Has(const std::string& name) {
    if (textures.count(name)) return true;
    if (missing.count(name)) return false;
    return Load(name) != nullptr;
}

// ---------------------------------------------------------------- Framebuffer

Framebuffer::~Framebuffer() { Release(); }

void Framebuffer::Release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (resolveFbo) glDeleteFramebuffers(1, &resolveFbo);
    // The same handle names a renderbuffer or a texture depending on the sample count it was made
    // with, and each kind has its own delete call. `sampleCount` must still hold the old value
    // here.
    if (sampleCount > 0) {
        if (color) glDeleteRenderbuffers(1, &color);
    } else if (color) {
        glDeleteTextures(1, &color);
    }
    if (resolveColor) glDeleteTextures(1, &resolveColor);
    if (depth) glDeleteRenderbuffers(1, &depth);
    fbo = resolveFbo = color = resolveColor = depth = 0;
}

// Cheap to call each frame: with the same size and samples it returns at once, leaving the
// bindings alone. After a rebuild the old contents are gone and `fbo` is bound.
void Framebuffer::Ensure(glm::ivec2 sizePx, int samples) {
    // A minimized window may ask for 0 x 0, and a target without area cannot be complete, so each
    // side is at least 1.
    sizePx = glm::max(sizePx, glm::ivec2(1));
    if (fbo && sizePx == size && samples == sampleCount) return;
    // Must come before the new sample count is stored, because Release uses the old one to tell
    // what `color` is.
    Release();
    size = sizePx;
    sampleCount = samples;
    auto makeColorTexture = [&](GLuint& texture) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    };
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    if (samples > 0) {
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        // The colour renderbuffer took over the binding, so depth is bound again before its
        // storage is set. Both use the same sample count, which GL requires of a complete
        // framebuffer.
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, size.x, size.y);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        glGenFramebuffers(1, &resolveFbo);
        // Attachments go to the bound framebuffer, so the resolve target is bound before its
        // colour texture is attached. It needs no depth, as only colour is copied into it.
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
        makeColorTexture(resolveColor);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveColor, 0);
    } else {
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.x, size.y);
        makeColorTexture(color);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    // In the multisampled case `resolveFbo` is still bound; switching back makes the check apply
    // to the target that is drawn to.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Debug::Diagnostic(LogLevel::Error, "an offscreen framebuffer is incomplete");
}

void Framebuffer::Bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, size.x, size.y);
}

void Framebuffer::Resolve() {
    if (sampleCount <= 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
    // Source and destination rectangles are equal because a multisampled blit may not scale;
    // scaling is left to TextureCopy.
    glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

void Framebuffer::StretchTo(TextureCopy& copy, GLuint drawFramebuffer, glm::ivec2 drawSizePx) {
    // ColorTexture gives the resolved texture when multisampling, which is out of date until this
    // has run.
    Resolve();
    copy.Draw(ColorTexture(), drawFramebuffer, drawSizePx);
}

// ---------------------------------------------------------------- TextureCopy

namespace {

// Makes its corners from the vertex number, without a vertex buffer: (-1, -1), (3, -1) and (-1,
// 3), with vUv (0, 0), (2, 0) and (0, 2). The triangle covers the whole -1 to 1 square, and
// clipping leaves vUv from 0 to 1 on screen.
const char* const kCopyVertex = R"(
out vec2 vUv;
void main() {
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vUv = corner * 0.5 + 0.5;
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

const char* const kCopyFragment = R"(
in vec2 vUv;
uniform sampler2D uImage;
out vec4 fragColor;
void main() { fragColor = texture(uImage, vUv); }
)";

}  // namespace

TextureCopy::~TextureCopy() {
    if (vao) glDeleteVertexArrays(1, &vao);
}

bool TextureCopy::Init(std::string& error) {
    if (!program.Build(kCopyVertex, kCopyFragment, error)) {
        error = "texture copy: " + error;
        return false;
    }
    // The array has no attributes, but a core profile context refuses to draw unless one is bound.
    if (!vao) glGenVertexArrays(1, &vao);
    return true;
}

// Init must have succeeded first. `texture` must not be attached to `drawFramebuffer`, since
// reading and writing the same image gives undefined results.
void TextureCopy::Draw(GLuint texture, GLuint drawFramebuffer, glm::ivec2 drawSizePx) {
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer);
    glViewport(0, 0, drawSizePx.x, drawSizePx.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    program.Use();
    // Selects texture unit 0, the one the image is bound to below.
    program.Set("uImage", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

std::vector<std::uint8_t> Framebuffer::ReadPixels() {
    Resolve();
    // A multisampled framebuffer cannot be read with glReadPixels, so the resolved copy is read
    // instead.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sampleCount > 0 ? resolveFbo : fbo);
    std::vector<std::uint8_t> pixels = ReadBoundPixels(size);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    return pixels;
}

// ---------------------------------------------------------------- pixels

std::vector<std::uint8_t> ReadBoundPixels(glm::ivec2 sizePx) {
    const size_t row = static_cast<size_t>(sizePx.x) * 4;
    std::vector<std::uint8_t> pixels(row * static_cast<size_t>(sizePx.y));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, sizePx.x, sizePx.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // OpenGL's first row is the bottom one.
    std::vector<std::uint8_t> swap(row);
    // Swaps rows from the outside in, using one row of scratch space. With 5 rows, 0 trades with 4
    // and 1 with 3, while row 2 stays in place.
    for (int y = 0; y < sizePx.y / 2; ++y) {
        std::uint8_t* a = pixels.data() + static_cast<size_t>(y) * row;
        std::uint8_t* b = pixels.data() + static_cast<size_t>(sizePx.y - 1 - y) * row;
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
    return pixels;
}

// Needs no GL context. `rgba` is replaced only on success, always with 4 bytes per pixel whatever
// the file's own format.
bool ReadPng(const std::string& relativePath, std::vector<std::uint8_t>& rgba, int& widthPx, int& heightPx) {
    auto file = Resources::Resolve(relativePath);
    if (!file) return false;
    int channels = 0;
    unsigned char* pixels = stbi_load(file->c_str(), &widthPx, &heightPx, &channels, 4);
    if (!pixels) return false;
    rgba.assign(pixels, pixels + static_cast<size_t>(widthPx) * static_cast<size_t>(heightPx) * 4);
    stbi_image_free(pixels);
    return true;
}

bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int widthPx, int heightPx,
              std::string& error) {
    // The encoder trusts the dimensions and would read past a short buffer; a longer one is
    // accepted and its extra bytes ignored.
    if (widthPx <= 0 || heightPx <= 0 ||
        rgba.size() < static_cast<size_t>(widthPx) * static_cast<size_t>(heightPx) * 4) {
        error = "no picture to write to " + path;
        return false;
    }
    // Encoded in memory and written by a writer that checks every step:
    // stb's own file writer ignores a failed write and reports success.
    std::string png;
    // Captures nothing, so it converts to the plain function pointer stb takes; the output string
    // arrives through `context`.
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    if (!stbi_write_png_to_func(append, &png, widthPx, heightPx, 4, rgba.data(), widthPx * 4)) {
        error = "the picture for " + path + " cannot be encoded";
        return false;
    }
    return WriteWholeFile(path, png, error);
}

// For callers that need only success or failure; the reason is dropped.
bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int widthPx, int heightPx) {
    std::string ignored;
    return WritePng(path, rgba, widthPx, heightPx, ignored);
}

}  // namespace sky::gl
