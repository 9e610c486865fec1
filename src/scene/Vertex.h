#pragma once

#include <glm/glm.hpp>

// One mesh vertex as the GPU reads it: 14 floats without padding, attribute locations 0 to 4 in
// field order.
struct Vertex {
    glm::vec3 position;  // location 0
    glm::vec3 normal;    // location 1
    glm::vec2 texCoords; // location 2
    glm::vec3 tangent;   // location 3
    glm::vec3 bitangent; // location 4
};

static_assert(sizeof(Vertex) == 56, "vertex layout must be 14 tightly packed floats");
