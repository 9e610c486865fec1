/*
 * Checks meshes, models and object rendering against a real OpenGL context by reading the state
 * back instead of comparing pixels. A mesh turns vertices and indices into buffers and bounds, a
 * model merges the bounds of its meshes, and an object's render sets uniforms, binds the textures
 * and reports the triangles drawn. The shader is written to a temporary working directory first,
 * because it is loaded by file name. GL objects are made and released inside a test while the
 * context is still there, so the final error checks cover their release too.
 */
#include "config/Config.h"
#include "core/Log.h"
#include "gl/Shader.h"
#include "scene/GameObject.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <glm/gtc/type_ptr.hpp>

namespace {

// Uses every uniform an object and its meshes set, so none is optimised away.
const char* kVertex = R"(#version 400
layout(location = 0) in vec3 position;
uniform mat4 modelMatrix;
void main() { gl_Position = modelMatrix * vec4(position, 1.0); }
)";

// Each value is added into the output colour, since a uniform without influence on it may be
// dropped by the linker and would then have no location to read back.
const char* kFragment = R"(#version 400
struct Material { vec3 ambient; vec3 diffuse; vec3 specular; float shininess; };
uniform Material material;
uniform float alpha;
uniform sampler2D texDiffuse;
uniform sampler2D texNormal;
uniform sampler2D texSpecular;
out vec4 color;
void main() {
    vec3 texel = texture(texDiffuse, vec2(0.5)).rgb + texture(texNormal, vec2(0.5)).rgb
               + texture(texSpecular, vec2(0.5)).rgb;
    color = vec4(material.ambient + material.diffuse + material.specular
                 + vec3(material.shininess) + texel, alpha);
}
)";

// The braces zero the other members, so a test only spells out what the bounds depend on.
Vertex at(float x, float y, float z) {
    Vertex vertex{};
    vertex.position = {x, y, z};
    return vertex;
}

class MeshGlTest : public GlTest {
  protected:
    // The error list is shared by the whole process and is emptied here, so that a test can demand
    // an empty list at its end.
    void SetUp() override {
        GlTest::SetUp();
        Log::instance().mErrors.clear();
        dir.write("test.vert", kVertex);
        dir.write("test.frag", kFragment);
    }

    // The readers start from -1, which no test expects: a failed query leaves the value untouched
    // and shows up as a mismatch. They read the program object directly, so it need not be the
    // current one.
    glm::vec3 uniformVec3(const Shader& shader, const char* name) const {
        glm::vec3 value(-1.0f);
        glGetUniformfv(shader.mProgram, shader.getUniformLocation(name), glm::value_ptr(value));
        return value;
    }
    float uniformFloat(const Shader& shader, const char* name) const {
        float value = -1.0f;
        glGetUniformfv(shader.mProgram, shader.getUniformLocation(name), &value);
        return value;
    }
    GLint uniformInt(const Shader& shader, const char* name) const {
        GLint value = -1;
        glGetUniformiv(shader.mProgram, shader.getUniformLocation(name), &value);
        return value;
    }

    TempWorkdir dir;
};

} // namespace

TEST_F(MeshGlTest, UploadsFourteenFloatVerticesAndComputesBounds) {
    GLuint vbo = 0;
    GLuint vao = 0;
    {
        // The inner block ends the mesh's life before the test does, so the release of its GL
        // objects can be checked afterwards.
        Mesh mesh({at(-1, 0, -2), at(3, 2, 2), at(0, 0, 0), at(1, 1, 1)}, {0, 1, 2, 0, 2, 3}, {});
        EXPECT_EQ(mesh.mTriangles, 2u);
        EXPECT_EQ(mesh.mMin, glm::vec3(-1, 0, -2));
        EXPECT_EQ(mesh.mMax, glm::vec3(3, 2, 2));
        EXPECT_EQ(mesh.mHalfExtents, glm::vec3(2, 1, 2));
        // The radius is measured from the model's origin, not from the centre of the bounds: (3,
        // 2, 2) is sqrt(9 + 4 + 4) away, while half the box's diagonal would be 3.
        EXPECT_FLOAT_EQ(mesh.mRadius, std::sqrt(17.0f));
        EXPECT_EQ(mesh.mAmbient, glm::vec3(1));
        EXPECT_EQ(mesh.mShininess, 32.0f);

        // The element buffer binding belongs to the vertex array, so the array must be bound
        // before asking for it.
        glBindVertexArray(mesh.mVAO);
        GLint value = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &value);
        EXPECT_EQ(GLuint(value), mesh.mEBO);
        glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &value);
        // Six indices of four bytes each.
        EXPECT_EQ(value, 6 * 4);
        // Floats per attribute, 14 in all, which makes the stride 14 * 4 = 56 bytes. Each offset
        // is the sum of the sizes before it times 4: the third starts at (3 + 3) * 4 = 24.
        const GLint sizes[] = {3, 3, 2, 3, 3};
        const GLintptr offsets[] = {0, 12, 24, 32, 44};
        for (GLuint location = 0; location < 5; ++location) {
            SCOPED_TRACE(location);
            glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
            EXPECT_EQ(value, GL_TRUE);
            glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &value);
            EXPECT_EQ(value, sizes[location]);
            glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &value);
            EXPECT_EQ(value, 56);
            glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &value);
            EXPECT_EQ(value, GL_FLOAT);
            glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &value);
            EXPECT_EQ(value, GL_FALSE);
            glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &value);
            EXPECT_EQ(GLuint(value), mesh.mVBO);
            void* pointer = nullptr;
            glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
            // With a buffer bound, the attribute "pointer" is really a byte offset into that
            // buffer.
            EXPECT_EQ(reinterpret_cast<GLintptr>(pointer), offsets[location]);
        }
        glBindVertexArray(0);
        // The names are copied out because the mesh is gone when they are tested below.
        vbo = mesh.mVBO;
        vao = mesh.mVAO;
    }
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Neither mesh reaches both corners of the result: the minimum comes from `low` and the maximum
// from `high`. The centre is the middle of the merged box, (-1 + 3) / 2 = 1 on x, and the radius
// is that of the farthest vertex, (3, 2, 2).
TEST_F(MeshGlTest, ModelCombinesTheBoundsOfItsMeshes) {
    auto low = std::make_shared<Mesh>(std::vector<Vertex>{at(-1, 0, -2), at(0, 1, 0), at(1, 0, 0)},
                                      std::vector<std::uint32_t>{0, 1, 2},
                                      std::map<std::string, GLuint>{});
    auto high = std::make_shared<Mesh>(
        std::vector<Vertex>{at(3, 2, 2), at(2, 2, 2), at(2, 1, 2), at(3, 1, 1)},
        std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}, std::map<std::string, GLuint>{});
    Model model({low, high});
    EXPECT_EQ(model.mTriangles, 3u);
    EXPECT_EQ(model.mMin, glm::vec3(-1, 0, -2));
    EXPECT_EQ(model.mMax, glm::vec3(3, 2, 2));
    EXPECT_EQ(model.mHalfExtents, glm::vec3(2, 1, 2));
    EXPECT_EQ(model.mCenter, glm::vec3(1, 1, 0));
    EXPECT_FLOAT_EQ(model.mRadius, std::sqrt(17.0f));
    EXPECT_EQ(model.getMeshes(), (std::vector<std::shared_ptr<Mesh>>{low, high}));
}

// With transparency on, an alpha below 1 draws the two triangles twice and the count reports 4,
// even at alpha 0. With transparency off, the object is drawn once and the shader gets alpha 1
// whatever the object holds.
TEST_F(MeshGlTest, ObjectRenderSetsUniformsAndDrawsTransparentObjectsTwice) {
    struct Case {
        float alpha;
        bool transparency;
        unsigned triangles;
        float alphaUniform;
    };
    const Case cases[] = {
        {1.0f, true, 2, 1.0f},
        {0.5f, true, 4, 0.5f},
        {0.5f, false, 2, 1.0f},
        {0.0f, true, 4, 0.0f},
    };
    // Bare names without images are enough, since only the bindings are checked.
    GLuint textures[3];
    glGenTextures(3, textures);
    auto shader = std::make_shared<Shader>("test.vert", "test.frag");
    {
        auto mesh = std::make_shared<Mesh>(
            std::vector<Vertex>{at(0, 0, 0), at(1, 0, 0), at(0, 1, 0), at(1, 1, 0)},
            std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2},
            std::map<std::string, GLuint>{{"texSpecular", textures[0]},
                                          {"texDiffuse", textures[1]},
                                          {"texNormal", textures[2]}});
        mesh->mAmbient = {0.9f, 0.8f, 0.7f};
        mesh->mDiffuse = {0.6f, 0.5f, 0.4f};
        mesh->mShininess = 12.0f;
        GameObject object;
        object.setModel(std::make_shared<Model>(std::vector<std::shared_ptr<Mesh>>{mesh}));
        object.setPosition(1, 2, 3);
        // Diffuse and shininess are flagged as set on the object and so replace the mesh's values;
        // ambient is not flagged, so the mesh's own is used.
        object.mDiffuse = {0.1f, 0.2f, 0.3f};
        object.mDiffuseSet = true;
        object.mShininess = 64.0f;
        object.mShininessSet = true;

        // Uniform values go to the program in use, so it has to be current before render is
        // called.
        glUseProgram(shader->mProgram);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.alpha);
            Config::system.transparency = c.transparency;
            object.mAlpha = c.alpha;
            EXPECT_EQ(object.render(shader), c.triangles);
            EXPECT_EQ(uniformFloat(*shader, "alpha"), c.alphaUniform);
            GLint cullFace = 0;
            glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
            // Whatever the passes do with culling, the next object must find back faces culled
            // again.
            EXPECT_EQ(cullFace, GL_BACK);
        }
        // The object's overrides win; the mesh fills in the rest.
        EXPECT_EQ(uniformVec3(*shader, "material.diffuse"), glm::vec3(0.1f, 0.2f, 0.3f));
        EXPECT_EQ(uniformVec3(*shader, "material.ambient"), glm::vec3(0.9f, 0.8f, 0.7f));
        EXPECT_EQ(uniformFloat(*shader, "material.shininess"), 64.0f);
        // Starts as all zeros, so a matrix that was never set cannot pass for the right one.
        glm::mat4 modelMatrix(0.0f);
        glGetUniformfv(shader->mProgram, shader->getUniformLocation("modelMatrix"),
                       glm::value_ptr(modelMatrix));
        EXPECT_EQ(modelMatrix, object.getModelMatrix());
        // Samplers in name order on units 0, 1, 2; the last unit stays active.
        EXPECT_EQ(uniformInt(*shader, "texDiffuse"), 0);
        EXPECT_EQ(uniformInt(*shader, "texNormal"), 1);
        EXPECT_EQ(uniformInt(*shader, "texSpecular"), 2);
        // Read before the loop below, which changes the active unit itself.
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        EXPECT_EQ(active, GL_TEXTURE2);
        // The map sorts by sampler name, not by the order of insertion: texDiffuse holds
        // textures[1], texNormal textures[2] and texSpecular textures[0].
        const GLuint expectedBound[] = {textures[1], textures[2], textures[0]};
        for (GLenum unit = 0; unit < 3; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            GLint bound = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            EXPECT_EQ(GLuint(bound), expectedBound[unit]);
        }
        glUseProgram(0);
    }
    // The textures belong to the test, so it deletes them itself, after the mesh and object that
    // used them are gone.
    glDeleteTextures(3, textures);
    // The loop changed the shared transparency setting, which would otherwise carry over into
    // later tests.
    Config::reset();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(Log::instance().mErrors, std::vector<std::string>{});
}
