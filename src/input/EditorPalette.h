#pragma once

#include "scene/ObjectFlags.h"

#include <cstddef>
#include <string>
#include <vector>

class Model;

// What the editor adds: ready-made entries (a jewel, a goal, a checkpoint and the power-ups),
// then every model of the models folder and of the level set being played, by file name. Read
// from the folders at the first use and again when another set is played; stepped through with
// [ and ]. Main thread only.
class EditorPalette {
  public:
    struct Entry {
        std::string label;     // shown as it is chosen
        std::string model;     // file name below the models folder
        ObjectFlags flags;     // what the rules make of it
        std::string collision; // empty: the shape that suits the model
    };

    // The entry chosen; the first one until the palette is stepped.
    const Entry& current();
    // Chooses the entry `steps` further on (back when negative), wrapping at the ends.
    const Entry& step(int steps);
    std::size_t size();

    // The collision kind a level author would give `model`: "box" for a box (the corners of its
    // bounds and nothing inside them), "sphere" for a ball, else "convex".
    static std::string collisionFor(const Model& model);

  private:
    void build();

    std::vector<Entry> mEntries;
    std::size_t mIndex = 0;
    std::string mSetFolder; // the folder of the set the entries were read with, "" for none
};
