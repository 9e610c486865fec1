#include "input/EditorPalette.h"

#include "config/Config.h"
#include "config/SetPaths.h"
#include "scene/Mesh.h"
#include "scene/Model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>

namespace {

// The model files of `folder` by name, as the model importer takes them.
void listModels(const std::string& folder, std::set<std::string>& names) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            return;
        }
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::string name = it->path().filename().string();
        // The marble is the player's own.
        if ((extension == ".obj" || extension == ".off" || extension == ".stl" ||
             extension == ".gltf" || extension == ".glb") &&
            name != "marble.obj" && SetPaths::isPlainName(name)) {
            names.insert(name);
        }
    }
}

} // namespace

void EditorPalette::build() {
    // The menus may change the set being played: its models come with it, the last set's go.
    if (!mEntries.empty() && mSetFolder == SetPaths::folder()) {
        return;
    }
    const std::string chosen = mEntries.empty() ? std::string() : mEntries[mIndex].label;
    mEntries.clear();
    mSetFolder = SetPaths::folder();
    using PowerUp = ObjectRole::PowerUp;
    mEntries.push_back({"jewel", "jewel.obj", ObjectFlags::cycle(1), "box"});
    mEntries.push_back({"goal", "goal.obj", ObjectFlags::cycle(2), "box"});
    mEntries.push_back({"checkpoint", "checkpoint_4x4.obj", ObjectFlags::cycle(3), "box"});
    // Each power-up has its ball in its own colour.
    const std::array<std::pair<PowerUp, const char*>, 4> powerUps = {{
        {PowerUp::SuperJump, "powerup_jump.obj"},
        {PowerUp::SuperSpeed, "powerup_speed.obj"},
        {PowerUp::Glide, "powerup_glide.obj"},
        {PowerUp::TimeStop, "powerup_time.obj"},
    }};
    for (const auto& [powerUp, model] : powerUps) {
        ObjectFlags flags;
        flags.powerUp = powerUp;
        mEntries.push_back({ObjectRole::powerUpKey(powerUp), model, flags, "sphere"});
    }
    std::set<std::string> models;
    listModels(resourcePath(Config::paths.models), models);
    if (SetPaths::active()) {
        listModels(SetPaths::folder() + "models/", models);
    }
    for (const std::string& model : models) {
        mEntries.push_back({model, model, ObjectFlags(), ""});
    }
    // The chosen entry stays chosen while the new palette holds it.
    const auto kept = std::find_if(mEntries.begin(), mEntries.end(),
                                   [&chosen](const Entry& entry) { return entry.label == chosen; });
    mIndex = kept != mEntries.end() ? static_cast<std::size_t>(kept - mEntries.begin())
                                    : std::min(mIndex, mEntries.size() - 1);
}

const EditorPalette::Entry& EditorPalette::current() {
    build();
    return mEntries[mIndex];
}

const EditorPalette::Entry& EditorPalette::step(int steps) {
    build();
    const auto count = static_cast<long>(mEntries.size());
    const long next = (static_cast<long>(mIndex) + steps % count + count) % count;
    mIndex = static_cast<std::size_t>(next);
    return mEntries[mIndex];
}

std::size_t EditorPalette::size() {
    build();
    return mEntries.size();
}

std::string EditorPalette::collisionFor(const Model& model) {
    const glm::vec3 size = model.mMax - model.mMin;
    const float tolerance = 1e-3f * std::max({size.x, size.y, size.z, 1e-6f});
    bool box = true;
    bool ball = true;
    std::array<bool, 8> corners{};
    float radius = -1.0f;
    for (const auto& mesh : model.mMeshes) {
        for (const Vertex& vertex : mesh->mVertices) {
            const glm::vec3& p = vertex.position;
            // A box's vertices lie on its bounds' faces, and all eight corners are among them
            // (a wedge or an L lacks some; a face split into more triangles still has them).
            int corner = 0;
            int atBound = 0;
            for (int axis = 0; axis < 3; ++axis) {
                if (std::fabs(p[axis] - model.mMax[axis]) <= tolerance) {
                    corner |= 1 << axis;
                    ++atBound;
                } else if (std::fabs(p[axis] - model.mMin[axis]) <= tolerance) {
                    ++atBound;
                }
            }
            if (atBound == 0) {
                box = false;
            } else if (atBound == 3) {
                corners[static_cast<std::size_t>(corner)] = true;
            }
            const float distance = glm::length(p - model.mCenter);
            if (radius < 0.0f) {
                radius = distance;
            } else if (std::fabs(distance - radius) > 0.02f * std::max(radius, 1e-6f)) {
                ball = false;
            }
        }
    }
    if (radius < 0.0f) {
        return "convex";
    }
    const bool allCorners = std::all_of(corners.begin(), corners.end(), [](bool c) { return c; });
    // A ball's bounds are a cube, its vertices as far from the centre as the bounds reach.
    const bool cube = std::fabs(size.x - size.y) <= tolerance * 10.0f &&
                      std::fabs(size.x - size.z) <= tolerance * 10.0f;
    if (box && allCorners) {
        return "box";
    }
    if (ball && cube && std::fabs(radius - size.x / 2.0f) <= 0.02f * radius) {
        return "sphere";
    }
    return "convex";
}
