#include "physics/DebugDrawer.h"

#include "core/Log.h"
#include "gl/Shader.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstddef>
#include <iostream>

namespace {

glm::vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

// Points attribute `name` of `program` at 3 floats at `offset` of each line vertex, if the
// program has it; returns the location or -1.
GLint pointAttribute(GLuint program, const char* name, std::size_t offset) {
    const GLint location = glGetAttribLocation(program, name);
    if (location != -1) {
        glEnableVertexAttribArray(static_cast<GLuint>(location));
        glVertexAttribPointer(static_cast<GLuint>(location), 3, GL_FLOAT, GL_FALSE,
                              sizeof(DebugDrawer::LineVertex),
                              reinterpret_cast<const void*>(offset));
    }
    return location;
}

void setMatrix(GLuint program, const char* name, const glm::mat4& matrix) {
    const GLint location = glGetUniformLocation(program, name);
    if (location != -1) {
        glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(matrix));
    }
}

} // namespace

static_assert(sizeof(DebugDrawer::LineVertex) == 24, "a line vertex is six floats");

DebugDrawer::DebugDrawer()
    : mShader(std::make_unique<Shader>("shader/debug.vert", "shader/debug.frag")) {}

DebugDrawer::~DebugDrawer() = default;

void DebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& color) {
    if (getDebugMode() == 0) {
        return;
    }
    mLines.push_back({toGlm(from), toGlm(color)});
    mLines.push_back({toGlm(to), toGlm(color)});
}

void DebugDrawer::drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB,
                                   btScalar /*distance*/, int /*lifeTime*/,
                                   const btVector3& color) {
    if (getDebugMode() == 0) {
        return;
    }
    mLines.push_back({toGlm(pointOnB), toGlm(color)});
    mLines.push_back({toGlm(pointOnB + normalOnB), toGlm(color)});
}

void DebugDrawer::reportErrorWarning(const char* warningString) {
    Log::errorOnce(std::string("Debug drawer: ") + (warningString ? warningString : ""));
}

void DebugDrawer::draw3dText(const btVector3& /*location*/, const char* /*textString*/) {
    Log::messageOnce("Debug drawer: draw3dText()");
}

void DebugDrawer::setDebugMode(int debugMode) {
    const auto found = std::find(mModes.begin(), mModes.end(), debugMode);
    if (found == mModes.end()) {
        Log::errorOnce("Debug drawer: Mode not supported: " + std::to_string(debugMode));
        return;
    }
    mModeIndex = static_cast<int>(found - mModes.begin());
    std::cout << "Debug drawer: Mode: " << debugMode << std::endl;
}

void DebugDrawer::draw(const glm::mat4& view, const glm::mat4& projection) {
    if (getDebugMode() == 0) {
        return;
    }
    mVBO.reset();
    // A program that did not link (its files were reported when it was built) cannot draw; using
    // it would raise an OpenGL error every frame.
    if (mLines.empty() || !mShader->isLinked()) {
        return;
    }
    mVBO = makeGlObject<GlBuffer>(glGenBuffers);
    // The lines have no vertex array of their own: the default one is used, so that no mesh's
    // array is changed by the pointers below.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, mVBO.get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mLines.size() * sizeof(LineVertex)),
                 mLines.data(), GL_STATIC_DRAW);

    const GLuint program = mShader->mProgram;
    glUseProgram(program);
    const GLint position = pointAttribute(program, "position", offsetof(LineVertex, position));
    const GLint color = pointAttribute(program, "color", offsetof(LineVertex, color));
    setMatrix(program, "viewMatrix", view);
    setMatrix(program, "projectionMatrix", projection);

    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(mLines.size()));

    for (const GLint location : {position, color}) {
        if (location != -1) {
            glDisableVertexAttribArray(static_cast<GLuint>(location));
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
}
