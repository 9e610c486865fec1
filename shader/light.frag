#version 400

struct Material {
    vec3 ambient;
    vec3 diffuse;
    vec3 specular;
    float shininess;
};

in VertexData {
    vec3 worldPosition;
    vec2 uv;
    vec3 normal;
    vec3 tangent;
    vec3 bitangent;
    vec4 lightSpacePosition;
} fs;
flat in vec3 shadowTexels; // the shadow map's size in texels, and the depth one texel spans

uniform Material material;
uniform float alpha;
uniform sampler2D texDiffuse;
uniform sampler2D texNormal;
uniform sampler2D texSpecular;
uniform sampler2D shadowMap;
uniform mat4 lightSpaceMatrix;
uniform vec3 lightColor;
uniform vec3 lightDir; // the direction the light travels
uniform vec3 viewPos;

layout(location = 0) out vec4 color;
layout(location = 1) out vec4 bright;

const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);
const vec3 kSky = vec3(0.55, 0.65, 0.85);
const vec3 kGround = vec3(0.30, 0.26, 0.22);
const float kAmbient = 0.35;
const float kBloomThreshold = 1.0;

// Images are stored in sRGB; lighting happens in linear light and the final pass encodes gamma.
vec3 toLinear(vec3 c) { return pow(c, vec3(2.2)); }

// The frame-rate target's lowest surface detail defines PLAIN_SURFACES: no normal map, the
// specular map's average instead of its detail, and the shadow's edge filtered over 2x2 texels
// instead of 4x4, which together spare a software renderer about a quarter of this pass.

// Surface normal from the normal map, or the interpolated normal where the mesh has no usable
// tangent frame.
vec3 surfaceNormal() {
    vec3 n = normalize(fs.normal);
#ifdef PLAIN_SURFACES
    return n;
#endif
    vec3 t = fs.tangent - n * dot(n, fs.tangent);
    if (dot(t, t) < 1e-10 || dot(fs.bitangent, fs.bitangent) < 1e-10) {
        return n;
    }
    t = normalize(t);
    // n and t are unit length and perpendicular, so their cross product already is unit length.
    vec3 b = cross(n, t);
    b = dot(b, fs.bitangent) < 0.0 ? -b : b;
    vec3 mapped = texture(texNormal, fs.uv).rgb * 2.0 - 1.0;
    return normalize(mat3(t, b, n) * mapped);
}

// Fraction of the light that reaches this point: a 3x3 tent filter over the shadow map built from
// four gathers (a 4x4 texel footprint), with a depth bias that grows with the surface's slope to
// the light so that lit surfaces do not shadow themselves.
float shadowFactor(vec3 n, vec3 toLight) {
    vec3 p = fs.lightSpacePosition.xyz / fs.lightSpacePosition.w * 0.5 + 0.5;
    if (p.z >= 1.0) {
        return 1.0;
    }
    vec2 size = shadowTexels.xy;
    float cosTheta = clamp(dot(n, toLight), 0.05, 1.0);
    float tanTheta = min(sqrt(1.0 - cosTheta * cosTheta) / cosTheta, 6.0);
    // The filter reaches up to two texels (diagonally almost three) from the centre, and the
    // surface's depth changes by tanTheta texels of depth per texel across it.
    float reference = p.z - shadowTexels.z * (1.5 + 3.0 * tanTheta);

    vec2 texel = p.xy * size - 0.5;
    vec2 base = floor(texel);
    vec2 f = texel - base;
#ifdef PLAIN_SURFACES
    // One gather of the 2x2 texels around the point, weighted bilinearly.
    vec4 pass = step(vec4(reference), textureGather(shadowMap, (base + 1.0) / size, 0));
    float lit = dot(pass, vec4((1.0 - f.x) * f.y, f.x * f.y, f.x * (1.0 - f.y),
                               (1.0 - f.x) * (1.0 - f.y)));
#else
    // 1D weights of three bilinear taps at -1, 0, +1 over texels base-1 .. base+2.
    vec4 wx = vec4(1.0 - f.x, 1.0, 1.0, f.x);
    vec4 wy = vec4(1.0 - f.y, 1.0, 1.0, f.y);

    float lit = 0.0;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            // Gathers texels (base-1+2i .. base+2i) x (base-1+2j .. base+2j).
            vec2 at = (base + vec2(2 * i, 2 * j)) / size;
            vec4 depth = textureGather(shadowMap, at, 0);
            vec4 pass = step(vec4(reference), depth);
            // Gather order: (x0,y1), (x1,y1), (x1,y0), (x0,y0).
            float x0 = wx[2 * i], x1 = wx[2 * i + 1];
            float y0 = wy[2 * j], y1 = wy[2 * j + 1];
            lit += dot(pass, vec4(x0 * y1, x1 * y1, x1 * y0, x0 * y0));
        }
    }
    lit /= 9.0;
#endif
    // Fade out towards the map's border so the shadowed region has no visible edge.
    vec2 edge = smoothstep(0.0, 0.05, p.xy) * smoothstep(0.0, 0.05, 1.0 - p.xy);
    return mix(1.0, lit, edge.x * edge.y);
}

void main() {
    vec3 n = surfaceNormal();
    if (!gl_FrontFacing) {
        n = -n; // the inner side of a see-through object
    }
    vec3 toLight = normalize(-lightDir);
    vec3 toEye = normalize(viewPos - fs.worldPosition);
    vec3 halfway = normalize(toLight + toEye);

    vec3 albedo = toLinear(texture(texDiffuse, fs.uv).rgb) * material.diffuse;
#ifdef PLAIN_SURFACES
    // The specular map's last mipmap level, its average: highlights keep their strength without
    // the map's detail, from a read that costs a fraction of a filtered one.
    vec3 specularColor = textureLod(texSpecular, vec2(0.5), 16.0).rgb * material.specular;
#else
    vec3 specularColor = texture(texSpecular, fs.uv).rgb * material.specular;
#endif
    float shininess = max(material.shininess, 1.0);

    float nDotL = max(dot(n, toLight), 0.0);
    float shadow = nDotL > 0.0 ? shadowFactor(n, toLight) : 0.0;

    // Soft sky light from above, warm bounce light from below.
    vec3 hemisphere = mix(kGround, kSky, n.y * 0.5 + 0.5);
    vec3 ambient = kAmbient * hemisphere * material.ambient * albedo;
    vec3 diffuse = nDotL * lightColor * albedo;
    // Normalised Blinn-Phong keeps highlights of rough and glossy materials equally bright.
    float normalisation = (shininess + 8.0) / 25.0;
    vec3 specular = normalisation * pow(max(dot(n, halfway), 0.0), shininess) * nDotL *
                    lightColor * specularColor;
    vec3 lit = ambient + shadow * (diffuse + specular);

    color = vec4(lit, alpha);
    float luminance = dot(lit, kLuma);
    bright = vec4(lit * smoothstep(kBloomThreshold, kBloomThreshold + 0.5, luminance), alpha);
}
