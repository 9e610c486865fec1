#pragma once

#include "scene/ObjectFlags.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class GameObject;

// Where one object of a running level was read from, and the transform and flags it was read
// with, so the editor can write changes back to that very entry. Recorded by the objects reader
// for every entry it turns into an object.
struct ObjectSource {
    std::weak_ptr<GameObject> object;
    std::string file;   // the path the file was opened by
    unsigned entry = 0; // index in that file's "objects" array
    // The local transform the entry gave: position, Euler angles in radians, scale.
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};
    glm::vec3 scale{1.0f};
    ObjectFlags flags;
    // The editor took the object out of the level: saving removes its entry.
    bool removed = false;
};

// An object the editor added to a running level, with the members its entry will have besides
// the transform and the flags (which are taken from the object as it is when saved): each as its
// key and its JSON text, in the order they are written. Saved into the level file's "objects"
// array.
struct AddedEntry {
    std::shared_ptr<GameObject> object;
    std::vector<std::pair<std::string, std::string>> members;
};
