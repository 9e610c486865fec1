/*
 * Turns key presses and clicks into edits of the running level and records each one so that it can
 * be undone. In every update step handleKeys first matches the history to the level, then nudges
 * the camera's selection, and in the free camera runs the action whose key was pressed. The
 * actions change the level through LevelEdits, setFlags or the object's own setters, record the
 * change in mHistory, then update the selection, overlay and console as needed. mHeld links
 * successive steps of one number-pad hold into a single change, so the other recorded actions
 * clear it.
 */
#include "input/Editor.h"

#include "config/Config.h"
#include "core/Log.h"
#include "game/Level.h"
#include "game/Player.h"
#include "input/Bindings.h"
#include "input/KeyLatch.h"
#include "level/LevelEdits.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "render/TextRenderer.h"
#include "scene/Animation.h"
#include "scene/ExplicitAnimation.h"
#include "scene/GameObject.h"
#include "scene/Model.h"
#include "scene/ModelLoader.h"

#include <glm/gtx/string_cast.hpp>
#include <json/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

// The next grid point after `value` in the direction of `sign`, `step` apart.
float nextGridPoint(float value, float sign, float step) {
    // With a step of 0.5, 0.7 is at 1.4: upwards that gives 2 and so 1.0, downwards 1 and so 0.5.
    // A value already on the grid moves a whole step, 1.0 to 1.5.
    const float at = value / step;
    // A value on the grid up to rounding counts as on it.
    const float nearest = std::round(at);
    // Without this, a value a hair under 1.0 would step up to 1.0 itself, a press that seems to do
    // nothing.
    const float from = std::fabs(at - nearest) < 1e-4f ? nearest : at;
    return (sign > 0.0f ? std::floor(from) + 1.0f : std::ceil(from) - 1.0f) * step;
}

float snap(float value, float step) {
    // Halves round away from zero: with a step of 0.5, 0.25 becomes 0.5 and -0.25 becomes -0.5.
    return std::round(value / step) * step;
}

std::string quoted(const std::string& text) {
    // Gives a JSON string literal, quotes and escapes included, which is the form add gives its
    // member values.
    return Json::valueToQuotedString(text.c_str());
}

void printRotation(const GameObject& object, const glm::vec3& rotation) {
    // The degrees F12 would write, which the level reader turns back into these radians.
    double degrees[3];
    for (int i = 0; i < 3; ++i) {
        degrees[i] = std::strtod(LevelSaver::degreesText(rotation[i]).c_str(), nullptr);
    }
    char text[160];
    std::snprintf(text, sizeof text, "vec3(%f, %f, %f)", degrees[0], degrees[1], degrees[2]);
    std::cout << object.mName << ": Rotation: " << text << std::endl;
}

} // namespace

void Editor::toggleMode(Camera& camera, const std::shared_ptr<Player>& player) {
    // The target alone holds the mode: none means free flight, and handleKeys tests it the same
    // way.
    camera.setTarget(camera.getTarget() ? nullptr : player);
}

void Editor::click(Camera& camera, const Level* level, bool leftButton, int x, int y,
                   bool mouseCaptured) {
    // Releasing comes before the other checks, so it works with the pointer captured and without a
    // level.
    if (!leftButton) {
        camera.deselect();
        return;
    }
    if (!mouseCaptured && level && level->getPhysicsWorld()) {
        camera.pick(x, y, *level->getPhysicsWorld());
    }
}

void Editor::follow(const std::shared_ptr<Level>& level) {
    // Both tests are needed. A new level may be made at the address of a destroyed one, which the
    // expired weak pointer reveals; when a destroyed level is followed by none, both pointers
    // compare as empty and the remembered address tells them apart. That address is compared,
    // never dereferenced.
    if (level.get() == mLevelSeen && mLevel.lock() == level) {
        return;
    }
    mHistory.clear();
    mHeld.reset();
    mLevel = level;
    mLevelSeen = level.get();
}

bool Editor::handleKeys(KeyLatch& keys, const Bindings& bindings, Camera& camera,
                        const std::shared_ptr<Level>& level, sf::Vector2i pointer,
                        bool pointerCaptured, float dt) {
    // This must come before any edit, or a change to a new level would join the steps of the old
    // one, and undo would apply those to the wrong level.
    follow(level);
    nudge(keys, camera, dt);
    const bool free = !camera.getTarget();
    showHelp(free && Config::system.menus);
    if (free && level) {
        if (bindings.pressedOnce(keys, InputAction::EditorPalettePrevious)) {
            stepPalette(-1);
        }
        if (bindings.pressedOnce(keys, InputAction::EditorPaletteNext)) {
            stepPalette(1);
        }
        if (bindings.pressedOnce(keys, InputAction::EditorGrid)) {
            toggleGrid();
        }
        if (bindings.pressedOnce(keys, InputAction::EditorAdd)) {
            if (pointerCaptured) {
                pointer = sf::Vector2i(static_cast<int>(camera.mWidth / 2.0f),
                                       static_cast<int>(camera.mHeight / 2.0f));
            }
            add(camera, *level, pointer);
        }
        if (bindings.pressedOnce(keys, InputAction::EditorDuplicate)) {
            duplicate(camera, *level);
        }
        if (bindings.pressedOnce(keys, InputAction::EditorRemove)) {
            remove(camera, *level);
        }
        if (bindings.pressedOnce(keys, InputAction::EditorFlags)) {
            cycleFlags(camera, *level);
        }
        if (bindings.pressedOnce(keys, InputAction::EditorUndo)) {
            undo(camera, *level);
        }
        if (bindings.pressedOnce(keys, InputAction::EditorRedo)) {
            redo(camera, *level);
        }
    }
    // The key is asked for first, so its press is read even when there is no level to save.
    return bindings.pressedOnce(keys, InputAction::EditorSave) && level && mSaver.save(*level);
}

void Editor::showHelp(bool shown) {
    // The overlay is touched when the state flips, not in every step. While the help stays up,
    // toggleGrid and stepPalette refresh its text themselves.
    if (shown == mHelpShown) {
        return;
    }
    mHelpShown = shown;
    TextRenderer& overlay = TextRenderer::instance();
    if (shown) {
        overlay.setEditorHelp(mPalette.current().label, mGrid);
    } else {
        overlay.clearEditorHelp();
    }
}

void Editor::nudge(KeyLatch& keys, Camera& camera, float dt) {
    const std::shared_ptr<GameObject> selection = camera.getSelection();
    if (!selection) {
        // Without this, picking the same object again with a key still down would extend the
        // earlier change.
        mHeld.reset();
        return;
    }
    const InputDevice& device = keys.device();
    auto held = [&device](sf::Keyboard::Key key) { return device.isKeyPressed(key); };
    // With the grid each press is one step; without it a hold moves for as long as it lasts.
    auto pressed = [&](sf::Keyboard::Key key) {
        return mGrid ? keys.keyPressedOnce(key) : held(key);
    };
    // With the grid just the sign of each component counts. Without it, dt times the factors below
    // gives a speed: a step of 0.02 s moves the position by 0.2.
    const float amount = mGrid ? 1.0f : dt;
    glm::vec3 delta(0.0f);
    if (pressed(sf::Keyboard::Numpad4)) {
        delta.x -= amount;
    }
    if (pressed(sf::Keyboard::Numpad6)) {
        delta.x += amount;
    }
    if (pressed(sf::Keyboard::Numpad8)) {
        delta.z -= amount;
    }
    if (pressed(sf::Keyboard::Numpad2)) {
        delta.z += amount;
    }
    if (pressed(sf::Keyboard::Numpad7)) {
        delta.y += amount;
    }
    if (pressed(sf::Keyboard::Numpad1)) {
        delta.y -= amount;
    }
    if (pressed(sf::Keyboard::Numpad9)) {
        delta += glm::vec3(amount);
    }
    if (pressed(sf::Keyboard::Numpad3)) {
        delta -= glm::vec3(amount);
    }
    // Opposite keys add and take away the same amount, so they cancel to exactly zero and count as
    // no key at all.
    if (glm::length(delta) == 0.0f) {
        // The hold is over: the next nudge is a change of its own.
        if (!mGrid) {
            mHeld.reset();
        }
        return;
    }
    GameObject& object = *selection;
    // Read before any setter runs, as this is the pose an undo returns to.
    const EditHistory::Pose before = EditHistory::Pose::of(object);
    if (held(sf::Keyboard::Numpad0)) {
        // With the grid on, the loop below replaces all three components, so this sum counts for
        // the free nudge alone.
        glm::vec3 rotation = object.getLocalRotation() + delta * 0.5f;
        if (mGrid) {
            // Through the reader's own conversion, so that the file's degrees give these angles.
            GameObject probe;
            for (int i = 0; i < 3; ++i) {
                if (delta[i] != 0.0f) {
                    const float now = object.getLocalRotation()[i] / kRadiansPerDegree;
                    // The probe's x axis does the conversion for whichever axis is being turned.
                    // From 20 degrees upwards the grid point is 30, downwards 15.
                    probe.setRotationDegrees(nextGridPoint(now, delta[i], kGridTurn), 0.0f, 0.0f);
                    rotation[i] = probe.getLocalRotation().x;
                } else {
                    // An axis without a press keeps its exact radians rather than a value sent
                    // through degrees and back.
                    rotation[i] = object.getLocalRotation()[i];
                }
            }
        }
        object.setRotation(rotation);
        printRotation(object, rotation);
    } else if (held(sf::Keyboard::Numpad5)) {
        glm::vec3 scale = object.getLocalScale() + delta * 0.5f;
        if (mGrid) {
            for (int i = 0; i < 3; ++i) {
                // Scale 1.1 pressed downwards is at 4.4 quarters, so it goes to 4 quarters, 1.0.
                // Axes without a press keep a scale that is off the grid.
                scale[i] = delta[i] == 0.0f
                               ? object.getLocalScale()[i]
                               : nextGridPoint(object.getLocalScale()[i], delta[i], kGridScale);
            }
        }
        object.setScale(scale);
        std::cout << object.mName << ": Scale: " << glm::to_string(scale) << std::endl;
    } else {
        glm::vec3 position = object.getLocalPosition() + delta * 10.0f;
        if (mGrid) {
            for (int i = 0; i < 3; ++i) {
                position[i] = delta[i] == 0.0f ? object.getLocalPosition()[i]
                                               : nextGridPoint(object.getLocalPosition()[i],
                                                               delta[i], kGridMove);
            }
        }
        object.setPosition(position);
        std::cout << object.mName << ": Position: " << glm::to_string(position) << std::endl;
    }
    const EditHistory::Pose after = EditHistory::Pose::of(object);
    // The first step of a hold finds mHeld different and records; later ones move the end of that
    // change, so a hold of 50 steps is undone at once. If the newest change cannot be amended, a
    // new one is recorded. Switching between moving, turning and scaling without a pause stays
    // within the same change. On the grid each press is recorded separately.
    if (mGrid || mHeld != selection || !mHistory.amendPose(selection, after)) {
        mHistory.recordPose(selection, before, after);
        mHeld = mGrid ? nullptr : selection;
    }
}

std::shared_ptr<GameObject> Editor::editable(const Camera& camera, const Level& level) {
    const std::shared_ptr<GameObject> selection = camera.getSelection();
    // The camera may still hold an object that is no longer in the level, hence the search. The
    // marble is refused because the level also keeps it as its player.
    if (!selection || selection == level.mPlayer ||
        std::find(level.mObjects.begin(), level.mObjects.end(), selection) ==
            level.mObjects.end()) {
        return nullptr;
    }
    return selection;
}

std::string Editor::nameOf(const GameObject& object) {
    return object.mName.empty() ? "the object" : object.mName;
}

void Editor::showJewels(const Level& level) {
    TextRenderer* overlay = TextRenderer::existing();
    if (!overlay) {
        return;
    }
    // A level left without jewels loses the counter instead of showing 0 of 0.
    if (level.mJewels > 0) {
        overlay->setJewels(level.mJewelsCollected, level.mJewels);
    } else {
        overlay->clearJewels();
    }
}

void Editor::makeBody(Level& level, const std::shared_ptr<GameObject>& object) {
    PhysicsWorld* world = level.getPhysicsWorld().get();
    // Without a physics world the object is still added, just without a body.
    if (!world) {
        return;
    }
    // Both callers set the transform, collision kind and convex setting first, because the object
    // is all the world is given to make the body from.
    world->addBodyOfItsKind(object);
}

bool Editor::add(Camera& camera, Level& level, sf::Vector2i pointer) {
    const EditorPalette::Entry& entry = mPalette.current();
    std::shared_ptr<Model> model = ModelLoader::getModel(entry.model);
    // Checked before anything is made, so a failed add leaves the level, history and selection as
    // they were.
    if (!model) {
        Log::error("Editor: " + entry.label + " cannot be added: its model " + entry.model +
                   " does not load");
        return false;
    }
    auto object = std::make_shared<GameObject>();
    object->setModel(model);
    entry.flags.applyTo(*object);
    // Resting on what the pointer shows, or in the air before the camera.
    glm::vec3 position;
    const PhysicsWorld* world = level.getPhysicsWorld().get();
    if (world && camera.pointAt(pointer.x, pointer.y, *world, position)) {
        // The hit point is where the model's lowest point should be, while position places its
        // origin. With mMin.y at -0.5 the origin goes 0.5 above the surface.
        position.y -= model->mMin.y;
    } else {
        position = camera.mPosition + camera.getForward() * 5.0f;
    }
    // Height is left alone, since snapping it would lift the object off the surface or sink it in.
    if (mGrid) {
        position.x = snap(position.x, kGridMove);
        position.z = snap(position.z, kGridMove);
    }
    object->setPosition(position);
    // Palette entries made from plain model files name no collision kind, so it is worked out from
    // the vertices as box, sphere or convex.
    object->mCollision =
        entry.collision.empty() ? EditorPalette::collisionFor(*model) : entry.collision;
    object->mConvexReduce = level.mSettings.convexReduce;
    makeBody(level, object);

    LevelEdits::Members members{{"model", quoted(entry.model)}};
    members.emplace_back("collision", quoted(object->mCollision));
    // The index asked for is just the largest there is. The place the object really got is looked
    // up afterwards, because the history needs it to put the object back on redo.
    LevelEdits::attach(level, object, std::numeric_limits<std::size_t>::max(), members);
    const auto at = std::find(level.mObjects.begin(), level.mObjects.end(), object);
    mHistory.recordAdd(object, static_cast<std::size_t>(at - level.mObjects.begin()), members);
    // The next nudge must start a change of its own, not be taken as part of a hold from before
    // the add.
    mHeld.reset();
    camera.select(object);
    showJewels(level);
    std::string line = "Editor: Added " + entry.label + " at ";
    TextRenderer::appendPoint(line, position);
    Log::message(line);
    return true;
}

bool Editor::duplicate(Camera& camera, Level& level) {
    const std::shared_ptr<GameObject> original = editable(camera, level);
    if (!original) {
        Log::message("Editor: Select an object to duplicate");
        return false;
    }
    const GameObject& from = *original;
    auto copy = std::make_shared<GameObject>();
    copy->mName = from.mName;
    copy->setModel(from.mModel);
    if (from.mParent) {
        // The transform copied further down is local, so it means the same place only under the
        // same parent.
        copy->setParent(from.mParent);
    }
    // Its own look, not the selection's highlight.
    camera.applySavedLook(*copy);
    // Its own alpha, not the one the frame lowered while it stands between the eye and the marble.
    const auto seenThrough = level.mSavedAlpha.find(original);
    copy->mAlpha = seenThrough != level.mSavedAlpha.end() ? seenThrough->second : from.mAlpha;
    copy->mMass = from.mMass;
    copy->mRestitution = from.mRestitution;
    copy->mCollision = from.mCollision;
    copy->mConvexReduce = from.mConvexReduce;
    copy->mCollectible = from.mCollectible;
    copy->mWin = from.mWin;
    copy->mImpulse = from.mImpulse;
    copy->mHasImpulse = from.mHasImpulse;
    copy->mRole = from.mRole;
    // 1 m to the side the camera looks across, along the nearer world axis.
    const glm::vec3 right = camera.getRight();
    // The larger horizontal part of the camera's right decides: (0.8, 0, -0.6) gives one metre
    // along +x, (0.3, 0, -0.9) one along -z. On a tie x wins.
    const glm::vec3 side = std::fabs(right.x) >= std::fabs(right.z)
                               ? glm::vec3(right.x < 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f)
                               : glm::vec3(0.0f, 0.0f, right.z < 0.0f ? -1.0f : 1.0f);
    copy->setPosition(original->getLocalPosition() + side);
    copy->setLocalRotation(original->getLocalRotation());
    copy->setScale(original->getLocalScale());
    makeBody(level, copy);
    // Animations run on from where the original's stand.
    if (from.mPositionAnimation) {
        // The copy gets an animation object of its own, so the two do not share one state; its
        // speed is then set to the original's current one.
        auto animation = std::make_shared<Animation>(*from.mPositionAnimation);
        animation->mSpeed = from.mPositionAnimation->mSpeed;
        copy->setPositionAnimation(animation);
    }
    if (from.mRotationAnimation) {
        auto animation = std::make_shared<Animation>(*from.mRotationAnimation);
        animation->mSpeed = from.mRotationAnimation->mSpeed;
        copy->setRotationAnimation(animation);
    }
    if (from.mScaleAnimation) {
        auto animation = std::make_shared<Animation>(*from.mScaleAnimation);
        animation->mSpeed = from.mScaleAnimation->mSpeed;
        copy->setScaleAnimation(animation);
    }
    if (from.mPosPosAnimation) {
        // When no copy can be made, the duplicate goes in without this animation.
        if (auto animation = ExplicitAnimation::copyOf(*from.mPosPosAnimation)) {
            animation->mSpeed = from.mPosPosAnimation->mSpeed;
            copy->setPosPosAnimation(animation);
        }
    }

    LevelEdits::Members members = LevelEdits::membersOf(level, from);
    // Attaching must come before the move below, which gives the members away to the history.
    LevelEdits::attach(level, copy, std::numeric_limits<std::size_t>::max(), members);
    const auto at = std::find(level.mObjects.begin(), level.mObjects.end(), copy);
    mHistory.recordAdd(copy, static_cast<std::size_t>(at - level.mObjects.begin()),
                       std::move(members));
    mHeld.reset();
    camera.select(copy);
    showJewels(level);
    Log::message("Editor: Duplicated " + nameOf(from));
    return true;
}

bool Editor::remove(Camera& camera, Level& level) {
    const std::shared_ptr<GameObject> object = editable(camera, level);
    if (!object) {
        Log::message("Editor: Select an object to remove");
        return false;
    }
    // The camera lets go before the object leaves the level. The local pointer keeps the object
    // alive until the history holds it.
    camera.deselect();
    LevelEdits::Members members;
    // The index is where the object stood, so an undo puts it back there and not at the end.
    const int index = LevelEdits::detach(level, object, members);
    mHistory.recordRemove(object, static_cast<std::size_t>(index), std::move(members));
    mHeld.reset();
    showJewels(level);
    Log::message("Editor: Removed " + nameOf(*object));
    return true;
}

bool Editor::cycleFlags(Camera& camera, Level& level) {
    const std::shared_ptr<GameObject> object = editable(camera, level);
    if (!object) {
        Log::message("Editor: Select an object to change");
        return false;
    }
    const ObjectFlags before = ObjectFlags::of(*object);
    // Both states are recorded whole, so undo and redo set them directly and do not depend on the
    // order of the cycle.
    const ObjectFlags after = before.next();
    level.setFlags(*object, after);
    mHistory.recordFlags(object, before, after);
    mHeld.reset();
    showJewels(level);
    // Default flags read as an adjective, so they take no article.
    Log::message("Editor: " + nameOf(*object) + " is " + (after == ObjectFlags() ? "" : "a ") +
                 after.label() + " now");
    return true;
}

bool Editor::undo(Camera& camera, Level& level) {
    return replay(camera, level, false);
}

bool Editor::redo(Camera& camera, Level& level) {
    return replay(camera, level, true);
}

bool Editor::replay(Camera& camera, Level& level, bool forward) {
    // The step may take the selected object out of the level, so the selection is dropped first
    // and set again below if the step's object is in the level.
    camera.deselect();
    // Left unset when there is nothing to replay, so it may be read only after the call returned
    // true.
    EditHistory::Kind kind;
    std::shared_ptr<GameObject> object;
    bool inLevel = false;
    mHeld.reset();
    if (!(forward ? mHistory.redo(level, kind, object, inLevel)
                  : mHistory.undo(level, kind, object, inLevel))) {
        Log::message(forward ? "Editor: Nothing to redo" : "Editor: Nothing to undo");
        return false;
    }
    if (inLevel) {
        camera.select(object);
    }
    showJewels(level);
    // The order must match EditHistory::Kind, whose value is the index: Pose is 0, Flags 1, Add 2,
    // Remove 3. Undoing a Remove thus reports the removal as undone.
    static const char* const kWhat[] = {"transform", "flags", "addition", "removal"};
    Log::message(std::string(forward ? "Editor: Redone: " : "Editor: Undone: ") +
                 kWhat[static_cast<int>(kind)] + " of " + nameOf(*object));
    return true;
}

void Editor::toggleGrid() {
    mGrid = !mGrid;
    // A hold from before the switch ends here, so free and grid movement do not merge into one
    // change.
    mHeld.reset();
    // The figures are written out, so a change to kGridMove, kGridTurn or kGridScale has to be
    // made here too.
    Log::message(mGrid ? "Editor: Grid on: 0.5 m, 15 degrees, 0.25 of scale a step"
                       : "Editor: Grid off");
    if (mHelpShown) {
        TextRenderer::instance().setEditorHelp(mPalette.current().label, mGrid);
    }
}

void Editor::stepPalette(int steps) {
    // The palette wraps at both ends: with 10 entries, one step back from entry 0 gives (0 - 1 +
    // 10) % 10, entry 9.
    const EditorPalette::Entry& entry = mPalette.step(steps);
    Log::message("Editor: Palette: " + entry.label);
    if (mHelpShown) {
        TextRenderer::instance().setEditorHelp(entry.label, mGrid);
    }
}
