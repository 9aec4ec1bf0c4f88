/*
 * Holds the GLSL text of three vertex and fragment pairs, as constants that do nothing until a
 * program is built from them. Each vertex stage hands its results to its fragment stage through
 * out and in variables of the same name and type, so a change to one has to be made in both. The
 * mesh and sprite pairs measure fog alike, by world distance to uCameraPosition over uFogRange,
 * while the sky pair works from view directions and has no fog.
 */
#include "platform/sdl/scene_shaders.h"

namespace sky::shaders {

// The inverse transpose keeps normals perpendicular to the surface under uneven scale, where the
// model matrix itself would tilt them; it needs an invertible matrix, so no axis may have scale
// zero. vMeshNormal stays in mesh space because the fragment stage picks the tiling plane by the
// mesh's own axes.
const char* const kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec4 aColor;
layout(location = 8) in vec4 aUvOffset;
uniform mat4 uViewProjection;
out vec3 vWorldPosition;
out vec3 vNormal;
out vec2 vUv;
out vec2 vUvOffset;
out vec3 vSurface;
out vec3 vMeshNormal;
out vec4 vColor;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    mat3 linear = mat3(model);
    vNormal = transpose(inverse(linear)) * aNormal;
    // The mesh point in world units along the node's own axes: tiling in
    // world units keeps a pattern the same size on every part.
    vSurface = aPosition * vec3(length(linear[0]), length(linear[1]), length(linear[2]));
    vMeshNormal = aNormal;
    vUv = aUv;
    vUvOffset = aUvOffset.xy;
    vColor = aColor;
    vWorldPosition = world.xyz;
    gl_Position = uViewProjection * world;
}
)";

// With uRepeatUnits above zero the pattern ignores vUv: a side of length 1 scaled to 4 units spans
// 4 in vSurface and shows two repeats at uRepeatUnits 2. Back faces flip the normal, so they are
// lit from their own side. The highlight needs diffuse light, which keeps it off surfaces turned
// from the sun. Fog is eased at both ends: a quarter of the way through the range gives 0.0625 *
// 2.5, about 0.16. uFogRange.y must differ from uFogRange.x, which the fog term divides by.
const char* const kMeshFragment = R"(
in vec3 vWorldPosition;
in vec3 vNormal;
in vec2 vUv;
in vec2 vUvOffset;
in vec3 vSurface;
in vec3 vMeshNormal;
in vec4 vColor;
uniform sampler2D uTexture;
uniform float uRepeatUnits;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPosition;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform float uEmissive;
uniform float uOpaque;
out vec4 fragColor;
void main() {
    vec2 uv = vUv;
    if (uRepeatUnits > 0.0) {
        // Projected along the mesh axis the surface faces most.
        vec3 a = abs(vMeshNormal);
        vec2 planar = a.x > max(a.y, a.z) ? vSurface.zy : (a.y > a.z ? vSurface.xz : vSurface.xy);
        uv = planar / uRepeatUnits;
    }
    vec4 base = texture(uTexture, uv + vUvOffset) * vColor;
    vec3 toEye = uCameraPosition - vWorldPosition;
    float eyeDistance = length(toEye);
    vec3 colour = base.rgb;
    if (uEmissive < 0.5) {
        vec3 normal = normalize(vNormal);
        if (!gl_FrontFacing) normal = -normal;
        float diffuse = max(dot(normal, uSunDirection), 0.0);
        vec3 halfway = normalize(uSunDirection + toEye / max(eyeDistance, 0.0001));
        // The 32nd power by squaring: pow() is slow on the CPU renderer.
        float h = max(dot(normal, halfway), 0.0);
        h *= h;
        h *= h;
        h *= h;
        h *= h;
        float specular = diffuse > 0.0 ? h * h * 0.25 : 0.0;
        float skyLight = 0.8 + 0.2 * normal.y;
        colour = base.rgb * (uAmbient * skyLight + uSunColor * diffuse) + uSunColor * specular;
    }
    float fog = clamp((eyeDistance - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
    colour = mix(colour, uFogColor, fog * fog * (3.0 - 2.0 * fog));
    fragColor = vec4(colour, uOpaque > 0.5 ? 1.0 : base.a);
}
)";

// Corners (-1,-1), (3,-1) and (-1,3) make one triangle that covers the whole screen. z equal to w
// puts it at depth 1, so over a cleared buffer the depth test has to let equal depth pass. No eye
// position is subtracted from the far point, so the inverse matrix must come from a view with the
// eye at the origin.
const char* const kSkyVertex = R"(
uniform mat4 uInverseViewProjection;
uniform mat3 uSkyFromWorld;
out vec4 vFar;
void main() {
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    // The far point of the pixel's ray, homogeneous: linear across the
    // screen, so it interpolates exactly and the divide waits for the pixel.
    vec4 far = uInverseViewProjection * vec4(corner, 1.0, 1.0);
    vFar = vec4(uSkyFromWorld * far.xyz, far.w);
    gl_Position = vec4(corner, 1.0, 1.0);
}
)";

const char* const kSkyFragment = R"(
in vec4 vFar;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform float uSunCos;
uniform float uCirrus;
uniform float uStars;
uniform sampler2D uDetail;
out vec4 fragColor;
void main() {
    // The view direction in the sky's own frame, which the sky rotation turns.
    vec3 d = normalize(vFar.xyz / vFar.w);
    float e = d.y;
    // Just below the horizon the view meets far, fogged sea: the horizon
    // colour holds a little way down before the ground colour takes over.
    vec3 colour = e >= 0.0 ? mix(uHorizon, uZenith, sqrt(e))
                           : mix(uHorizon, uGround, smoothstep(0.06, 0.4, -e));
    if (e > 0.0) {
        vec2 layer = d.xz / (e + 0.08);
        vec2 detail = vec2(texture(uDetail, layer * 0.11).r, uStars > 0.0 ? texture(uDetail, layer * 0.9 + 0.5).g : 0.0);
        float streak = detail.x * uCirrus * smoothstep(0.02, 0.25, e);
        colour = mix(colour, mix(uHorizon, uSunColor, 0.5) + 0.15, streak * 0.85);
        colour += vec3(detail.y * uStars * smoothstep(0.05, 0.3, e));
    }
    // The sun's glow and disc; powers by squaring, which the CPU renderer
    // does far faster than pow().
    float s = max(dot(d, uSunDirection), 0.0);
    float s2 = s * s;
    float s4 = s2 * s2;
    float s12 = s4 * s4 * s4;
    float above = smoothstep(-0.03, 0.02, e);
    float glow = s12 * 0.2 + exp2(-433.0 * (1.0 - s)) * 0.5;  // s^300 near the sun, ~0 elsewhere
    float disc = smoothstep(uSunCos, uSunCos + (1.0 - uSunCos) * 0.25, s);
    colour += uSunColor * glow * above;
    colour = mix(colour, min(uSunColor * 1.15, vec3(1.0)), disc * above);
    fragColor = vec4(colour, 1.0);
}
)";

// Positions arrive in world space, so there is no model matrix. The distance is taken at each
// corner and interpolated, which is close to the true one as long as a sprite is small beside its
// distance.
const char* const kSpriteVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
uniform vec3 uCameraPosition;
out vec2 vUv;
out vec4 vColor;
out float vDistance;
void main() {
    vUv = aUv;
    vColor = aColor;
    vDistance = length(aPosition - uCameraPosition);
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Scaling alpha dims an added sprite only when the blend weights the source by its alpha, so the
// additive pass needs such a blend. With a range of 100 to 300, a spark at 250 has fog 0.75 and
// keeps a quarter of its alpha, while a blended puff there takes three quarters of its colour from
// the fog.
const char* const kSpriteFragment = R"(
in vec2 vUv;
in vec4 vColor;
in float vDistance;
uniform sampler2D uTexture;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform float uAdditive;
out vec4 fragColor;
void main() {
    vec4 colour = texture(uTexture, vUv) * vColor;
    float fog = clamp((vDistance - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
    // Light added fades out in the fog; what is blended over turns to fog.
    if (uAdditive > 0.5) colour.a *= 1.0 - fog;
    else colour.rgb = mix(colour.rgb, uFogColor, fog);
    fragColor = colour;
}
)";

}  // namespace sky::shaders
