#include "game/Level.h"

#include "config/Config.h"
#include "config/GamePaths.h"
#include "config/SetPaths.h"
#include "game/Player.h"
#include "gl/GlObject.h"
#include "gl/Shader.h"
#include "gl/Texture.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "scene/GameObject.h"
#include "scene/Light.h"
#include "scene/Model.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>

// The drawing operations of Level: the shadow pass, the scene pass, the sky and the
// line-of-sight rule. The rules of a run (game/Level.cpp) draw nothing and need no context.

namespace {

// The sky cube: 36 vertices, six per face, wound so that the inside faces the camera.
constexpr float kSkyCube[] = {
    -1, 1,  -1, -1, -1, -1, 1,  -1, -1, 1,  -1, -1, 1,  1,  -1, -1, 1,  -1, // z = -1
    -1, -1, 1,  -1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  -1, 1,  -1, -1, 1,  // z = +1
    -1, -1, 1,  -1, -1, -1, -1, 1,  -1, -1, 1,  -1, -1, 1,  1,  -1, -1, 1,  // x = -1
    1,  -1, -1, 1,  -1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  -1, 1,  -1, -1, // x = +1
    -1, 1,  -1, 1,  1,  -1, 1,  1,  1,  1,  1,  1,  -1, 1,  1,  -1, 1,  -1, // y = +1
    -1, -1, -1, -1, -1, 1,  1,  -1, -1, 1,  -1, -1, -1, -1, 1,  1,  -1, 1,  // y = -1
};

// The sky images in the order of the cube-map faces from positive x on; the images overhead
// and underfoot are stored swapped.
const std::vector<std::string> kSkyFaces = {
    "res/textures/skybox/right.jpg",  "res/textures/skybox/left.jpg",
    "res/textures/skybox/bottom.jpg", "res/textures/skybox/top.jpg",
    "res/textures/skybox/back.jpg",   "res/textures/skybox/front.jpg"};

} // namespace

Level::~Level() {
    // The sky's buffers went with the context if it is gone already.
    if ((mSkyboxVAO != 0 || mSkyboxVBO != 0) && glXGetCurrentContext() != nullptr) {
        glDeleteBuffers(1, &mSkyboxVBO);
        glDeleteVertexArrays(1, &mSkyboxVAO);
    }
}

void Level::renderSkybox(const std::shared_ptr<Shader>& skyboxShader) {
    if (!skyboxShader) {
        return;
    }
    if (mSkyboxVAO == 0) {
        makeStaticVertexArray(mSkyboxVAO, mSkyboxVBO, kSkyCube, sizeof(kSkyCube), {3});
    }
    if (!mSkyboxTried) {
        mSkyboxTried = true;
        // A named sky keeps the day's face names in its own folder: the level set's when it has
        // one of that name, else the shipped one.
        const std::string own = SetPaths::skyFolder(mSky);
        const std::string folder = !own.empty()   ? own
                                   : mSky.empty() ? ""
                                                  : "res/textures/skybox/" + mSky + "/";
        std::vector<std::string> faces = kSkyFaces;
        for (std::string& face : faces) {
            if (!folder.empty()) {
                face = folder + face.substr(face.rfind('/') + 1);
            }
            if (own.empty()) {
                face = GamePaths::current().data(face);
            }
        }
        const std::string key = !own.empty()   ? "skybox/" + SetPaths::name() + "/" + mSky
                                : mSky.empty() ? "skybox"
                                               : "skybox/" + mSky;
        mSkyboxTexture = Texture::loadCubeMap(faces, key);
        if (mSkyboxTexture != 0) {
            glBindTexture(GL_TEXTURE_CUBE_MAP, mSkyboxTexture);
            glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH,
                                     &mSkyboxFaceSize);
            glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        }
    }

    const Shader& shader = *skyboxShader;
    glUseProgram(shader.mProgram);
    if (mSkyUniforms.program != shader.mProgram) {
        mSkyUniforms.program = shader.mProgram;
        mSkyUniforms.view = shader.getUniformLocation("viewMatrix");
        mSkyUniforms.projection = shader.getUniformLocation("projectionMatrix");
        mSkyUniforms.skybox = shader.getUniformLocation("skybox");
        mSkyUniforms.lod = shader.getUniformLocation("lod");
    }
    // Only the camera's turn: the sky is infinitely far away.
    glm::mat4 view = glm::mat4(glm::mat3(mCamera->getView()));
    const std::shared_ptr<Light>& light = mLights.empty() ? nullptr : mLights.front();
    if (light && light->getAnimation()) {
        view = view * glm::mat4_cast(light->getRotation());
    }
    const glm::mat4 projection = mCamera->getProjection();
    if (mSkyUniforms.view != -1) {
        glUniformMatrix4fv(mSkyUniforms.view, 1, GL_FALSE, glm::value_ptr(view));
    }
    if (mSkyUniforms.projection != -1) {
        glUniformMatrix4fv(mSkyUniforms.projection, 1, GL_FALSE, glm::value_ptr(projection));
    }
    if (mSkyUniforms.lod != -1) {
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        glUniform1f(mSkyUniforms.lod, skyLod(mSkyboxFaceSize, viewport[3], projection));
    }
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    glBindVertexArray(mSkyboxVAO);
    glActiveTexture(GL_TEXTURE0);
    if (mSkyUniforms.skybox != -1) {
        glUniform1i(mSkyUniforms.skybox, 0);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, mSkyboxTexture);
    glDrawArrays(GL_TRIANGLES, 0, 36);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glBindVertexArray(0);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glUseProgram(0);
}

namespace {

// Uniform setters for the program in use; a name the program lacks is skipped (the lookup logs
// it once).
void setUniform(GLint location, const glm::mat4& value) {
    if (location != -1) {
        glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(value));
    }
}

void setUniform(GLint location, const glm::vec3& value) {
    if (location != -1) {
        glUniform3fv(location, 1, glm::value_ptr(value));
    }
}

// Alpha of an object the camera looks through at the marble.
constexpr float kSeeThroughAlpha = 0.4f;

} // namespace

glm::mat4 Level::getLightSpaceMatrix(Light& light) const {
    const glm::vec3 centre =
        mCamera->mPosition + Config::system.lightOffset * mCamera->getForward();
    return light.getLightSpaceMatrix() * glm::translate(glm::mat4(1.0f), -centre);
}

float Level::skyLod(int faceSize, int viewportHeight, const glm::mat4& projection) {
    // A face spans two units of the view plane at distance one; projection[1][1] is the number
    // of half-heights of the view per such unit.
    const float pixelsPerUnit = 0.5f * static_cast<float>(viewportHeight) * projection[1][1];
    if (faceSize <= 0 || !(pixelsPerUnit > 0.0f)) {
        return 0.0f;
    }
    const float texelsPerPixel = 0.5f * static_cast<float>(faceSize) / pixelsPerUnit;
    return texelsPerPixel > 1.0f ? std::log2(texelsPerPixel) : 0.0f;
}

bool Level::outsideShadowVolume(const glm::mat4& lightSpace, const glm::mat4& model, float radius) {
    // The volume is the light's clip box [-1, 1] in every direction; the matrix is affine, so a
    // sphere of `radius` reaches |row| * radius along each clip axis.
    const glm::vec4 centre = lightSpace * model[3];
    const glm::mat4 combined = lightSpace * model;
    for (int axis = 0; axis < 3; ++axis) {
        const glm::vec3 row(combined[0][axis], combined[1][axis], combined[2][axis]);
        const float reach = glm::length(row) * radius;
        if (centre[axis] - reach > 1.0f || centre[axis] + reach < -1.0f) {
            return true;
        }
    }
    return false;
}

void Level::renderDepth(const std::shared_ptr<Shader>& depthShader) {
    const GLint modelMatrix = depthShader->getUniformLocation("modelMatrix");
    const bool lit = !mLights.empty() && mLights.front();
    const glm::mat4 lightSpace = lit ? getLightSpaceMatrix(*mLights.front()) : glm::mat4(1.0f);
    for (const auto& object : mObjects) {
        const std::shared_ptr<Model>& model = object->mModel;
        if (!model) {
            continue;
        }
        const glm::mat4 matrix = object->getModelMatrix();
        // What lies outside the light's volume writes no depth into the map anyway.
        if (lit && outsideShadowVolume(lightSpace, matrix, model->mRadius)) {
            continue;
        }
        setUniform(modelMatrix, matrix);
        model->drawGeometry(depthShader);
    }
}

void Level::render(unsigned int shadowMap, const std::shared_ptr<Shader>& sceneShader,
                   const std::shared_ptr<Shader>& skyboxShader) {
    mOpaque.clear();
    mTransparentNodes.recycle(mTransparent);
    const bool transparency = Config::system.transparency;
    const bool seeThrough = transparency && Config::system.lineOfSight;
    if (seeThrough) {
        lineOfSight();
    }

    const glm::vec3 eye = mCamera->mPosition;
    for (const auto& object : mObjects) {
        if (!object->mInView || !(object->mAlpha > 0.0f) || !object->mModel) {
            continue;
        }
        // The objects made see-through just now are exactly those with a saved alpha, and they
        // stand among the transparent objects already.
        if (seeThrough && mSavedAlpha.count(object) > 0) {
            continue;
        }
        if (object->mAlpha < 1.0f && transparency) {
            mTransparentNodes.at(mTransparent, glm::distance(eye, object->getPosition()))
                .push_back(object);
        } else {
            mOpaque.push_back(object);
        }
    }
    if (mGhost && mGhost->mModel && transparency) {
        mTransparentNodes.at(mTransparent, glm::distance(eye, mGhost->getPosition()))
            .push_back(mGhost);
    }
    // Nearest first: what is hidden then fails the depth test before it is shaded.
    mOpaqueDistance.clear();
    for (const auto& object : mOpaque) {
        mOpaqueDistance.push_back(glm::distance(eye, object->getPosition()));
    }
    mOpaqueOrder.resize(mOpaque.size());
    for (std::size_t i = 0; i < mOpaqueOrder.size(); ++i) {
        mOpaqueOrder[i] = i;
    }
    // Ties keep the list's order; unlike a stable sort, this needs no buffer in the frame.
    std::sort(mOpaqueOrder.begin(), mOpaqueOrder.end(), [&](std::size_t a, std::size_t b) {
        return mOpaqueDistance[a] < mOpaqueDistance[b] ||
               (mOpaqueDistance[a] == mOpaqueDistance[b] && a < b);
    });

    glUseProgram(sceneShader->mProgram);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, shadowMap);
    const GLint shadowUnit = sceneShader->getUniformLocation("shadowMap");
    if (shadowUnit != -1) {
        glUniform1i(shadowUnit, 3);
    }
    setUniform(sceneShader->getUniformLocation("viewPos"), eye);
    setUniform(sceneShader->getUniformLocation("viewMatrix"), mCamera->getView());
    setUniform(sceneShader->getUniformLocation("projectionMatrix"), mCamera->getProjection());

    mTriangleCount = 0;
    const GLint lightSpace = sceneShader->getUniformLocation("lightSpaceMatrix");
    const GLint lightColor = sceneShader->getUniformLocation("lightColor");
    const GLint lightDir = sceneShader->getUniformLocation("lightDir");
    for (const auto& light : mLights) {
        setUniform(lightSpace, getLightSpaceMatrix(*light));
        setUniform(lightColor, light->getColor());
        setUniform(lightDir, light->getDirection());
        for (const std::size_t index : mOpaqueOrder) {
            mTriangleCount += mOpaque[index]->render(sceneShader);
        }
        if (skyboxShader && light == mLights.front()) {
            // At the far end of the depth range, behind every object: drawn after the opaque
            // objects it costs only the pixels they leave, and the transparent ones blend over it.
            renderSkybox(skyboxShader);
            glUseProgram(sceneShader->mProgram);
        }
        // Transparent objects are hidden behind opaque ones but do not hide each other.
        glDepthMask(GL_FALSE);
        for (auto entry = mTransparent.rbegin(); entry != mTransparent.rend(); ++entry) {
            for (const auto& object : entry->second) {
                mTriangleCount += object->render(sceneShader);
            }
        }
    }
    if (skyboxShader && mLights.empty()) {
        renderSkybox(skyboxShader);
    }
    glDepthMask(GL_TRUE);
    glUseProgram(0);
}

void Level::lineOfSight() {
    for (const auto& [object, alpha] : mSavedAlpha) {
        object->mAlpha = alpha;
    }
    mSavedAlphaNodes.recycle(mSavedAlpha);
    if (!mPlayer || !mPhysicsWorld || !mPhysicsWorld->getWorld()) {
        return;
    }

    const glm::vec3 eye = mCamera->mPosition;
    const glm::vec3 marble = mPlayer->getPosition();
    if (glm::distance(eye, marble) < Config::system.nearPlane) {
        return;
    }
    const btVector3 from(eye.x, eye.y, eye.z);
    const btVector3 to(marble.x, marble.y, marble.z);
    btCollisionWorld::AllHitsRayResultCallback hits(from, to);
    mPhysicsWorld->getWorld()->rayTest(from, to, hits);
    for (int i = 0; i < hits.m_collisionObjects.size(); ++i) {
        const btRigidBody* body = btRigidBody::upcast(hits.m_collisionObjects[i]);
        const std::shared_ptr<GameObject> object = mPhysicsWorld->getObject(body);
        // An invisible object stays invisible, and a fainter one is not made more solid.
        if (!object || object == mPlayer || !(object->mAlpha > 0.0f)) {
            continue;
        }
        const btVector3& point = hits.m_hitPointWorld[i];
        const glm::vec3 hit(point.x(), point.y(), point.z());
        mTransparentNodes.at(mTransparent, glm::distance(eye, hit)).push_back(object);
        // The first hit keeps the unlowered alpha.
        if (mSavedAlpha.count(object) == 0) {
            mSavedAlphaNodes.at(mSavedAlpha, object) = object->mAlpha;
        }
        object->mAlpha = std::min(object->mAlpha, kSeeThroughAlpha);
    }
}
