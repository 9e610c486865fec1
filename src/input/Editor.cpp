#include "input/Editor.h"

#include "core/Log.h"
#include "game/Level.h"
#include "game/Player.h"
#include "input/KeyLatch.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "scene/GameObject.h"

#include <glm/gtx/string_cast.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>

void Editor::toggleMode(Camera& camera, const std::shared_ptr<Player>& player) {
    camera.setTarget(camera.getTarget() ? nullptr : player);
}

void Editor::click(Camera& camera, const Level* level, bool leftButton, int x, int y,
                   bool mouseCaptured) {
    if (!leftButton) {
        camera.deselect();
        return;
    }
    if (!mouseCaptured && level && level->getPhysicsWorld()) {
        camera.pick(x, y, *level->getPhysicsWorld());
    }
}

bool Editor::handleKeys(KeyLatch& keys, Camera& camera, Level* level, float dt) {
    nudge(keys, camera, dt);
    return keys.keyPressedOnce(sf::Keyboard::F12) && level && mSaver.save(*level);
}

void Editor::nudge(const KeyLatch& keys, Camera& camera, float dt) {
    const std::shared_ptr<GameObject> selection = camera.getSelection();
    if (!selection) {
        return;
    }
    const InputDevice& device = keys.device();
    auto held = [&device](sf::Keyboard::Key key) { return device.isKeyPressed(key); };
    glm::vec3 delta(0.0f);
    if (held(sf::Keyboard::Numpad4)) {
        delta.x -= dt;
    }
    if (held(sf::Keyboard::Numpad6)) {
        delta.x += dt;
    }
    if (held(sf::Keyboard::Numpad8)) {
        delta.z -= dt;
    }
    if (held(sf::Keyboard::Numpad2)) {
        delta.z += dt;
    }
    if (held(sf::Keyboard::Numpad7)) {
        delta.y += dt;
    }
    if (held(sf::Keyboard::Numpad1)) {
        delta.y -= dt;
    }
    if (held(sf::Keyboard::Numpad9)) {
        delta += glm::vec3(dt);
    }
    if (held(sf::Keyboard::Numpad3)) {
        delta -= glm::vec3(dt);
    }
    if (glm::length(delta) == 0.0f) {
        return;
    }
    GameObject& object = *selection;
    if (held(sf::Keyboard::Numpad0)) {
        const glm::vec3 rotation = object.getLocalRotation() + delta * 0.5f;
        object.setRotation(rotation);
        // The degrees F12 would write, which the level reader turns back into these radians.
        double degrees[3];
        for (int i = 0; i < 3; ++i) {
            degrees[i] = std::strtod(LevelSaver::degreesText(rotation[i]).c_str(), nullptr);
        }
        char text[160];
        std::snprintf(text, sizeof text, "vec3(%f, %f, %f)", degrees[0], degrees[1], degrees[2]);
        std::cout << object.mName << ": Rotation: " << text << std::endl;
    } else if (held(sf::Keyboard::Numpad5)) {
        const glm::vec3 scale = object.getLocalScale() + delta * 0.5f;
        object.setScale(scale);
        std::cout << object.mName << ": Scale: " << glm::to_string(scale) << std::endl;
    } else {
        const glm::vec3 position = object.getLocalPosition() + delta * 10.0f;
        object.setPosition(position);
        std::cout << object.mName << ": Position: " << glm::to_string(position) << std::endl;
    }
}
