#pragma once

#include <glm/glm.hpp>

#include <memory>
#include <string>

class GameObject;

// Where one object of a running level was read from, and the transform it was read with, so the
// editor can write changes back to that very entry. Recorded by the objects reader for every
// entry it turns into an object.
struct ObjectSource {
    std::weak_ptr<GameObject> object;
    std::string file;   // the path the file was opened by
    unsigned entry = 0; // index in that file's "objects" array
    // The local transform the entry gave: position, Euler angles in radians, scale.
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};
    glm::vec3 scale{1.0f};
};
