#pragma once

#include "gl/GlObject.h"

#include <LinearMath/btIDebugDraw.h>
#include <glm/glm.hpp>

#include <memory>
#include <vector>

class Shader;

// Makes a physics world visible: collects the line segments Bullet emits for the collision shapes,
// bounding boxes and contact points while the world draws itself (`debugDrawWorld`), and draws
// them as coloured lines with its own program. Cycles through a fixed list of Bullet debug modes;
// mode 0 is off. The game owns one for the whole run and attaches it to the current level's world
// while its mode is not 0. Construct and destroy with the window's context current.
class DebugDrawer : public btIDebugDraw {
  public:
    // One end of a segment: position x, y, z, then colour r, g, b (24 bytes).
    struct LineVertex {
        glm::vec3 position;
        glm::vec3 color;
    };

    // Builds the line program from "shader/debug.vert" and "shader/debug.frag"; mode 0.
    DebugDrawer();
    ~DebugDrawer() override;
    DebugDrawer(const DebugDrawer&) = delete;
    DebugDrawer& operator=(const DebugDrawer&) = delete;

    // Bullet's calls while the world draws itself; all other shapes are broken down into lines
    // by Bullet's defaults. Nothing is collected in mode 0.
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    // A line of the normal's length from the contact point; distance and life time are unused.
    void drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar distance,
                          int lifeTime, const btVector3& color) override;
    // Bullet's warnings, logged once per distinct text as "Debug drawer: " and the text.
    void reportErrorWarning(const char* warningString) override;
    // Text in the world is not drawn; said once.
    void draw3dText(const btVector3& location, const char* textString) override;
    // Selects `debugMode` if the drawer offers it, printing "Debug drawer: Mode: " and the mode;
    // otherwise logs it once as not supported and keeps the current mode.
    void setDebugMode(int debugMode) override;
    int getDebugMode() const override { return mModes[static_cast<std::size_t>(mModeIndex)]; }

    // Draws the collected lines with the camera's matrices into the bound framebuffer; nothing
    // in mode 0 or when the line program did not link. The buffer of the previous draw is
    // replaced.
    void draw(const glm::mat4& view, const glm::mat4& projection);

    std::vector<int> mModes{0, 1, 8, 9, 2, 11};
    int mModeIndex = 0;
    std::vector<LineVertex> mLines;
    std::unique_ptr<Shader> mShader;
    GlBuffer mVBO;
};
