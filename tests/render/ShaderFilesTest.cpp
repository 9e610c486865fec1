/*
 * Builds each listed shader pair in a GL context and compares the names and locations the driver
 * reports with a table. One table row makes one test, giving the file stem, uniforms, vertex
 * attributes and fragment outputs to look up. The console is captured around the build and the
 * lookups, and the test ends by requiring silence and no GL error.
 */
#include "core/Log.h"
#include "gl/Shader.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

struct ProgramCase {
    const char* name;
    std::vector<const char*> uniforms;
    std::vector<std::pair<const char*, GLint>> attributes; // location -1: any location
    std::vector<std::pair<const char*, GLint>> outputs;    // fragment output locations
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ProgramCase.
void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::pair<const char*, GLint>> kMeshVertex{
    {"position", 0}, {"normal", 1}, {"texCoords", 2}, {"tangent", 3}, {"bitangent", 4}};
const std::vector<std::pair<const char*, GLint>> kQuad{{"position", 0}, {"texCoords", 1}};
const std::vector<std::pair<const char*, GLint>> kTwoOutputs{{"color", 0}, {"bright", 1}};

class ShaderFilesTest : public GlTest, public ::testing::WithParamInterface<ProgramCase> {};

// Every program the game ships builds on this driver and keeps every name its users set.
TEST_P(ShaderFilesTest, BuildsAndHasEveryNameItsUsersSet) {
    const ProgramCase& c = GetParam();
    // The log is one shared instance, so entries left by an earlier test are dropped first.
    Log::instance().mErrors.clear();
    const std::string base = (sourceDir() / "shader" / c.name).string();
    // Has to exist before the shader, so that whatever its constructor prints reaches the checks
    // at the end.
    ConsoleCapture console;
    Shader shader(base + ".vert", base + ".frag");

    GLint linked = GL_FALSE;
    glGetProgramiv(shader.mProgram, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    for (const char* uniform : c.uniforms) {
        // The linker may drop a uniform that no longer affects the result, so a name can be
        // declared and still give -1 here.
        EXPECT_NE(shader.getUniformLocation(uniform), -1) << uniform;
    }
    for (const auto& [attribute, location] : c.attributes) {
        const GLint found = shader.getAttribLocation(attribute);
        EXPECT_NE(found, -1) << attribute;
        if (location != -1) {
            EXPECT_EQ(found, location) << attribute;
        }
    }
    for (const auto& [output, location] : c.outputs) {
        // An unknown output gives -1, which matches no location in the tables, so a missing name
        // fails here too.
        EXPECT_EQ(glGetFragDataLocation(shader.mProgram, output), location) << output;
    }
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The row's name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Programs, ShaderFilesTest,
    ::testing::Values(
        ProgramCase{"light",
                    {"modelMatrix", "viewMatrix", "projectionMatrix", "viewPos", "lightSpaceMatrix",
                     "lightColor", "lightDir", "shadowMap", "material.ambient", "material.diffuse",
                     "material.specular", "material.shininess", "alpha", "texDiffuse", "texNormal",
                     "texSpecular"},
                    kMeshVertex,
                    kTwoOutputs},
        ProgramCase{"depth", {"lightSpaceMatrix", "modelMatrix"}, {{"position", 0}}, {}},
        ProgramCase{
            "skybox", {"viewMatrix", "projectionMatrix", "skybox"}, {{"position", 0}}, kTwoOutputs},
        ProgramCase{"post", {"screenTexture"}, kQuad, {}},
        ProgramCase{"bloom",
                    {"screenTexture", "blurTexture", "luminanceTexture", "gamma", "exposure"},
                    kQuad,
                    {}},
        ProgramCase{"blur_hor", {}, kQuad, {}}, ProgramCase{"blur_vert", {}, kQuad, {}},
        ProgramCase{"resolve", {"scene", "samples"}, {{"position", 0}}, kTwoOutputs},
        ProgramCase{"text", {"projection", "textColor"}, {{"vertex", 0}}, {}},
        ProgramCase{
            "debug", {"viewMatrix", "projectionMatrix"}, {{"position", -1}, {"color", -1}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
