#include "render/Shader.h"
#include "core/Log.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

namespace {

const char* kVertex = R"(#version 400
layout(location = 0) in vec3 position;
uniform mat4 modelMatrix;
void main() { gl_Position = modelMatrix * vec4(position, 1.0); }
)";

const char* kFragment = R"(#version 400
uniform vec3 tint;
uniform float unusedScale;
out vec4 color;
void main() { color = vec4(tint, 1.0); }
)";

const char* kBroken = "#version 400\nvoid main() { this is not glsl; }\n";

class ShaderTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        Log::instance().mErrors.clear();
        dir.write("test.vert", kVertex);
        dir.write("test.frag", kFragment);
    }

    static bool linked(GLuint program) {
        GLint status = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        return status == GL_TRUE;
    }

    TempWorkdir dir;
};

TEST_F(ShaderTest, BuildsAWorkingProgramQuietly) {
    ConsoleCapture console;
    Shader shader("test.vert", "test.frag");
    EXPECT_NE(shader.mProgram, 0u);
    EXPECT_NE(shader.mVertexShader, 0u);
    EXPECT_NE(shader.mFragmentShader, 0u);
    EXPECT_TRUE(linked(shader.mProgram));
    EXPECT_GE(shader.getUniformLocation("modelMatrix"), 0);
    EXPECT_GE(shader.getUniformLocation(std::string("tint")), 0);
    EXPECT_EQ(shader.getAttribLocation("position"), 0);
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderTest, UnknownNamesAreLoggedOncePerName) {
    Shader shader("test.vert", "test.frag");
    ConsoleCapture console;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(shader.getUniformLocation("missing"), -1);
        // Declared but optimised away by the compiler: just as unknown.
        EXPECT_EQ(shader.getUniformLocation("unusedScale"), -1);
        EXPECT_EQ(shader.getAttribLocation("color"), -1);
    }
    EXPECT_EQ(console.err(), "Error: Shader: Unknown uniform location: missing\n"
                             "Error: Shader: Unknown uniform location: unusedScale\n"
                             "Error: Shader: Unknown attribute location: color\n");
}

struct FailureCase {
    const char* name;
    bool vertexMissing;
    bool fragmentMissing;
    bool vertexBroken;
    bool fragmentBroken;
    std::string firstLine; // the stage's own line, before the link log
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ShaderFailureTest : public ShaderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ShaderFailureTest, ReportsTheStageThenTheLinkLogAndGoesOn) {
    const FailureCase& c = GetParam();
    if (c.vertexBroken) {
        dir.write("test.vert", kBroken);
    }
    if (c.fragmentBroken) {
        dir.write("test.frag", kBroken);
    }
    const std::string vertex = c.vertexMissing ? "gone.vert" : "test.vert";
    const std::string fragment = c.fragmentMissing ? "gone.frag" : "test.frag";

    ConsoleCapture console;
    Shader shader(vertex, fragment);
    while (glGetError() != GL_NO_ERROR) {
    }

    const std::string err = console.err();
    ASSERT_EQ(err.substr(0, c.firstLine.size()), c.firstLine) << err;
    if (linked(shader.mProgram)) {
        // A compatibility context links a lone stage against the fixed pipeline: no link log.
        EXPECT_TRUE(c.vertexMissing || c.fragmentMissing);
        EXPECT_EQ(err, c.firstLine);
    } else {
        EXPECT_GT(err.size(), c.firstLine.size() + 1) << "the link log follows";
    }
    EXPECT_EQ(console.out(), "");
    EXPECT_NE(shader.mProgram, 0u);
    EXPECT_EQ(shader.mVertexShader == 0, c.vertexMissing);
    EXPECT_EQ(shader.mFragmentShader == 0, c.fragmentMissing);
}

INSTANTIATE_TEST_SUITE_P(Table, ShaderFailureTest,
                         ::testing::Values(FailureCase{"MissingVertex", true, false, false, false,
                                                       "Could not load shader file gone.vert\n"},
                                           FailureCase{"MissingFragment", false, true, false, false,
                                                       "Could not load shader file gone.frag\n"},
                                           FailureCase{"BrokenVertex", false, false, true, false,
                                                       "Could not compile shader test.vert: "},
                                           FailureCase{"BrokenFragment", false, false, false, true,
                                                       "Could not compile shader test.frag: "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShaderTest, RebuildAfterAFixPicksUpTheFileWithANewProgram) {
    dir.write("test.frag", kBroken);
    ConsoleCapture console;
    Shader shader("test.vert", "test.frag");
    const GLuint broken = shader.mProgram;
    const GLuint brokenVertex = shader.mVertexShader;
    const GLuint brokenFragment = shader.mFragmentShader;
    ASSERT_FALSE(linked(broken));

    dir.write("test.frag", kFragment);
    console.clear();
    shader.createProgram();

    EXPECT_EQ(console.err(), "");
    EXPECT_NE(shader.mProgram, broken);
    EXPECT_TRUE(linked(shader.mProgram));
    EXPECT_FALSE(glIsProgram(broken));
    // The old stages are gone unless OpenGL handed their names out again for the new ones.
    for (GLuint old : {brokenVertex, brokenFragment}) {
        if (old != shader.mVertexShader && old != shader.mFragmentShader) {
            EXPECT_FALSE(glIsShader(old));
        }
    }
    EXPECT_GE(shader.getUniformLocation("tint"), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderTest, RebuildWithAFileNowMissingClearsThatStage) {
    Shader shader("test.vert", "test.frag");
    std::filesystem::remove(dir.path() / "test.frag");
    ConsoleCapture console;
    shader.createProgram();
    while (glGetError() != GL_NO_ERROR) {
    }
    EXPECT_EQ(console.err().rfind("Could not load shader file test.frag\n", 0), 0u);
    EXPECT_EQ(shader.mFragmentShader, 0u);
    EXPECT_NE(shader.mProgram, 0u);
}

TEST_F(ShaderTest, DestructionDeletesProgramAndStages) {
    GLuint program = 0, vertex = 0, fragment = 0;
    {
        Shader shader("test.vert", "test.frag");
        program = shader.mProgram;
        vertex = shader.mVertexShader;
        fragment = shader.mFragmentShader;
    }
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_FALSE(glIsShader(vertex));
    EXPECT_FALSE(glIsShader(fragment));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
