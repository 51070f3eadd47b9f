#include "platform/render/GLShaders.h"

namespace engine::glsl {

const char* const kSceneVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uNormal;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = (uNormal * vec4(aNormal, 0.0)).xyz;
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * world;
}
)";

const char* const kSceneFragment = R"(
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform vec4 uColor;
uniform vec3 uEmissive;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uCamPos;
uniform vec2 uFog;
uniform vec3 uFogColor;
uniform sampler2D uTex;
uniform float uUseTex;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    vec4 base = uColor * vColor;
    if (uUseTex > 0.5) base *= texture(uTex, vUv);
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
    vec3 lit = base.rgb * (ambient + uLightColor * diffuse) + uEmissive;
    float dist = length(vWorld - uCamPos);
    float fog = clamp((dist - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    fragColor = vec4(mix(lit, uFogColor, fog * fog), base.a);
}
)";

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

const char* const kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uMode;
out vec4 fragColor;
void main() {
    vec4 c = vColor;
    if (uMode == 1) c.a *= texture(uTex, vUv).r;
    else if (uMode == 2) c *= texture(uTex, vUv);
    fragColor = c;
}
)";

}  // namespace engine::glsl
