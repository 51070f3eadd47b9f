/*
 * Holds the GLSL text of the passes that make up a frame. The shadow pass writes depth as the sun
 * sees it, and the scene pass projects its points with the same matrix to look that depth up.
 * Scene and sky both colour through skyColour, and the present pair copies a finished view into
 * the frame before flat interface shapes are blended by their own pair. Stages are joined by name,
 * so an `out` of a vertex body must match the `in` of its fragment body. The include matters even
 * though it only declares: without the extern declarations these const pointers would be local to
 * this file and fail to link elsewhere.
 */
#include "platform/render/GLShaders.h"

namespace engine::glsl {

const char* const kSkyFunctions = R"(
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform vec3 uSunDir;     // toward the sun
uniform vec3 uSunColor;
vec3 skyColour(vec3 dir, float withSun) {
    float h = dir.y;
    vec3 c = mix(uHorizon, uZenith, pow(clamp(h, 0.0, 1.0), 0.55));
    // Below the horizon the haze darkens a little toward the ground.
    c = mix(c, uHorizon * 0.86, clamp(-h * 4.0, 0.0, 1.0));
    float s = max(dot(dir, uSunDir), 0.0);
    // A bright disc, a glow round it, and warmer haze on the sun's side.
    c += uSunColor * (smoothstep(0.9994, 0.9997, s) * 2.5 * withSun + pow(s, 24.0) * 0.28 + pow(s, 4.0) * 0.08);
    return c;
}
)";

// The normal goes in with w = 0, so a translation in uNormal cannot move it, and it leaves here
// unnormalised for the fragment stage to fix. vShadow is passed on undivided; the fragment stage
// divides by w. vSurface is interpolated like the rest, so the corners of a triangle must agree on
// the layer or it would drift across the face.
const char* const kSceneVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec2 aSurface;  // the surface layer (-1: none), the shine (-1: the material's)
uniform mat4 uModel;
uniform mat4 uNormal;
uniform mat4 uViewProj;
uniform mat4 uShadowViewProj;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
out vec2 vSurface;
out vec4 vShadow;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = (uNormal * vec4(aNormal, 0.0)).xyz;
    vUv = aUv;
    vColor = aColor;
    vSurface = aSurface;
    vShadow = uShadowViewProj * world;
    gl_Position = uViewProj * world;
}
)";

// In sunlight() each tap is a depth comparison, so uShadowMap needs its compare mode set. The bias
// grows from 0.0008 facing the sun to 0.0028 at grazing angles, against surfaces shading
// themselves. Shadows fade near the map's border: p.x = 0.95 gives edge 0.9 and a fade of about
// 0.26. In main() a layer's alpha says how far the vertex and material colour tints it, and a
// shine above 1.5 skips lighting, though not fog. Fog is squared, so halfway through its range it
// covers a quarter; the 0.001 guards against an empty range.
const char* const kSceneFragment = R"(
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
in vec2 vSurface;
in vec4 vShadow;
uniform vec4 uColor;
uniform vec3 uEmissive;
uniform float uShine;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uCamPos;
uniform vec2 uFog;
uniform sampler2D uTex;
uniform float uUseTex;
uniform sampler2DArray uSurfaces;
uniform float uWaterLayer;
uniform float uTime;
uniform sampler2DShadow uShadowMap;
uniform float uShadows;
uniform float uShadowTexel;
out vec4 fragColor;

// How much of the sun reaches this point: four filtered taps of the map,
// fading out toward the edge of the area it covers.
float sunlight(float ndl) {
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    vec2 edge = abs(p.xy - 0.5) * 2.0;
    float fade = smoothstep(0.85, 1.0, max(edge.x, edge.y));
    if (fade >= 1.0 || p.z >= 1.0) return 1.0;
    float bias = 0.0008 + 0.002 * (1.0 - ndl);
    float r = uShadowTexel * 0.9;
    float s = texture(uShadowMap, vec3(p.xy + vec2(-r, -r * 0.4), p.z - bias));
    s += texture(uShadowMap, vec3(p.xy + vec2(r, r * 0.4), p.z - bias));
    s += texture(uShadowMap, vec3(p.xy + vec2(r * 0.4, -r), p.z - bias));
    s += texture(uShadowMap, vec3(p.xy + vec2(-r * 0.4, r), p.z - bias));
    return mix(s * 0.25, 1.0, fade);
}

void main() {
    vec3 n = normalize(vNormal);
    vec4 base = uColor * vColor;
    float shine = vSurface.y < 0.0 ? uShine : vSurface.y;
    float glass = 0.0;
    if (vSurface.x >= 0.0) {
        vec4 t;
        if (abs(vSurface.x - uWaterLayer) < 0.5) {
            // Water: the ripples drift two ways at once.
            vec2 a = vUv + vec2(uTime * 0.031, uTime * 0.017);
            vec2 b = vUv * 1.37 + vec2(-uTime * 0.023, uTime * 0.029);
            t = mix(texture(uSurfaces, vec3(a, vSurface.x)), texture(uSurfaces, vec3(b, vSurface.x)), 0.5);
            shine = 1.0;
            glass = 0.45;
        } else {
            t = texture(uSurfaces, vec3(vUv, vSurface.x));
            // Window panes (alpha 0) keep their own colour and mirror the sky.
            glass = 1.0 - smoothstep(0.0, 0.12, t.a);
            shine = max(shine, glass);
        }
        base.rgb = mix(t.rgb, t.rgb * base.rgb, t.a);
    }
    if (uUseTex > 0.5) base *= texture(uTex, vUv);
    vec3 view = normalize(uCamPos - vWorld);
    vec3 lit;
    if (shine > 1.5) {
        lit = base.rgb;  // glowing: its own colour whatever the light
    } else {
        float ndl = max(dot(n, uSunDir), 0.0);
        float sun = uShadows > 0.5 && ndl > 0.0 ? sunlight(ndl) : 1.0;
        vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
        vec3 h = normalize(view + uSunDir);
        float glint = pow(max(dot(n, h), 0.0), mix(10.0, 90.0, shine)) * shine * 0.6 * step(0.0, ndl);
        lit = base.rgb * (ambient + uSunColor * ndl * sun) + uSunColor * glint * sun;
        if (glass > 0.0) {
            vec3 mirrored = skyColour(reflect(-view, n), 0.0);
            lit = mix(lit, mirrored * 0.75 + base.rgb * 0.25, glass * 0.5);
        }
    }
    lit += uEmissive;
    float dist = length(vWorld - uCamPos);
    float fog = clamp((dist - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    vec3 fogColour = skyColour(-view, 0.0);
    fragColor = vec4(mix(lit, fogColour, fog * fog), base.a);
}
)";

// Needs no vertex buffer: ids 0, 1 and 2 give the corners (-1,-1), (3,-1) and (-1,3), whose
// triangle contains the whole view. With z equal to w the depth comes out as 1.0, so over a depth
// buffer cleared to 1 the depth test has to accept equal values or no sky appears.
const char* const kSkyVertex = R"(
uniform mat4 uInverseViewProj;
out vec3 vFar;
void main() {
    // One triangle covering the view, at the far plane.
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    vec4 far = uInverseViewProj * vec4(p, 1.0, 1.0);
    vFar = far.xyz / far.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The direction is normalised per pixel because interpolating between the corners does not keep
// its length. uCamPos must belong to the same camera as uInverseViewProj, or the sky would shift
// against the scene. Passing 1.0 draws the sun's disc, which the fog and the mirrored sky leave
// out.
const char* const kSkyFragment = R"(
in vec3 vFar;
uniform vec3 uCamPos;
out vec4 fragColor;
void main() {
    fragColor = vec4(skyColour(normalize(vFar - uCamPos), 1.0), 1.0);
}
)";

// Transforms the position just as kSceneVertex does for vShadow; if the two differed, the stored
// depths would no longer fit the lookups and shadows would come loose from their objects. The
// position keeps location 0, as in the scene.
const char* const kShadowVertex = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uShadowViewProj;
void main() {
    gl_Position = uShadowViewProj * (uModel * vec4(aPos, 1.0));
}
)";

// Depth is written without any help from the shader, so the body is empty. It still has to exist,
// because OpenGL ES 3.0 does not link a program that lacks a fragment stage.
const char* const kShadowFragment = R"(
void main() {}
)";

// The same three corners as the sky's, drawn without a buffer. vUv runs from 0 to 2 along the
// triangle's sides, which puts exactly 0 to 1 across the visible part.
const char* const kPresentVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Alpha is forced to 1 because the scene writes its own base.a into the view, and that must not
// make the picture see-through in the frame.
const char* const kPresentFragment = R"(
in vec2 vUv;
uniform sampler2D uView;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(uView, vUv).rgb, 1.0);
}
)";

// Positions are in pixels with the origin at the bottom left and y pointing up, so nothing is
// flipped: on a 1280 by 720 screen (0,0) becomes (-1,-1) and (640,360) becomes the centre. uScreen
// must not be zero in either direction.
const char* const kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// In mode 1 fwidth tells how much the distance changes per screen pixel, so the edge stays equally
// sharp at any text size: a change of 0.1 gives w = 0.07 and a blend from 0.43 to 0.57. The floor
// of 0.002 keeps the two smoothstep limits apart where the field is flat, as equal limits are
// undefined. Mode 2 multiplies by the picture, alpha included, and other values leave the vertex
// colour as it is.
const char* const kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uMode;
out vec4 fragColor;
void main() {
    vec4 c = vColor;
    if (uMode == 1) {
        // The font's distance field: the edge at one half, blended over about a pixel on screen.
        float d = texture(uTex, vUv).r;
        float w = max(fwidth(d) * 0.7, 0.002);
        c.a *= smoothstep(0.5 - w, 0.5 + w, d);
    }
    else if (uMode == 2) c *= texture(uTex, vUv);
    fragColor = c;
}
)";

}  // namespace engine::glsl
