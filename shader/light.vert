#version 400

// Mesh vertex: 14 floats.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texCoords;
layout(location = 3) in vec3 tangent;
layout(location = 4) in vec3 bitangent;

uniform mat4 modelMatrix;
uniform mat4 viewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 lightSpaceMatrix;
uniform sampler2D shadowMap;

out VertexData {
    vec3 worldPosition;
    vec2 uv;
    vec3 normal;
    vec3 tangent;
    vec3 bitangent;
    vec4 lightSpacePosition;
} vs;
// The same for the whole draw, so worked out per vertex instead of per pixel: the shadow map's
// size in texels, and how much depth one of its texels spans.
flat out vec3 shadowTexels;

void main() {
    vec4 world = modelMatrix * vec4(position, 1.0);
    // Non-uniform scales need the inverse transpose to keep normals perpendicular. The cofactor
    // matrix is that times the determinant and far cheaper than an inverse; the fragment stage
    // normalises, so only the determinant's sign (a mirroring scale) has to be put back. Unlike
    // the inverse it stays finite for a scale of 0, which flattens an object onto a plane.
    mat3 m = mat3(modelMatrix);
    mat3 normalMatrix = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    if (dot(m[0], normalMatrix[0]) < 0.0) {
        normalMatrix = -normalMatrix;
    }
    vs.worldPosition = world.xyz;
    vs.uv = texCoords;
    vs.normal = normalMatrix * normal;
    vs.tangent = mat3(modelMatrix) * tangent;
    vs.bitangent = mat3(modelMatrix) * bitangent;
    vs.lightSpacePosition = lightSpaceMatrix * world;
    vec2 size = vec2(textureSize(shadowMap, 0));
    // Texel size in world units and depth per world unit, read off the orthographic light matrix.
    float unitsPerTexel = 2.0 / (length(vec3(lightSpaceMatrix[0][0], lightSpaceMatrix[1][0],
                                             lightSpaceMatrix[2][0])) * size.x);
    float depthPerUnit = 0.5 * length(vec3(lightSpaceMatrix[0][2], lightSpaceMatrix[1][2],
                                           lightSpaceMatrix[2][2]));
    shadowTexels = vec3(size, depthPerUnit * unitsPerTexel);
    gl_Position = projectionMatrix * viewMatrix * world;
}
