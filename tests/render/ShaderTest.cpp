/*
 * Builds Shader objects from small GLSL files in a temporary working directory and checks the
 * program and stage names, the link state and the exact console text. The fixture writes a good
 * vertex and fragment file before a test body runs. A test then overwrites or removes files as it
 * needs, constructs a Shader or calls createProgram() again, and compares what was captured. The
 * order matters: a file must be in its final state before the build that should read it, and the
 * capture must start before the output it is to see. The table for withDefines() works on plain
 * strings and needs no OpenGL context.
 */
#include "gl/Shader.h"
#include "core/Log.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The explicit location 0 lets a test expect exactly 0 for "position"; uniform locations are
// chosen by the linker, so those are checked for being at least 0.
const char* kVertex = R"(#version 400
layout(location = 0) in vec3 position;
uniform mat4 modelMatrix;
void main() { gl_Position = modelMatrix * vec4(position, 1.0); }
)";

// tint feeds the output and so stays active, while unusedScale is declared but never read, which
// gives the tests a name that is in the source but not in the linked program.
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
        // Log is one instance for the whole process, so its remembered errors would carry over
        // between tests. Two tests here both expect the line for "missing", so each has to start
        // with an empty record.
        Log::instance().mErrors.clear();
        dir.write("test.vert", kVertex);
        dir.write("test.frag", kFragment);
    }

    // Asks OpenGL itself rather than Shader::isLinked(), because the two may differ when a lone
    // stage links. A failed query leaves status untouched, so the result is then false.
    static bool linked(GLuint program) {
        GLint status = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        return status == GL_TRUE;
    }

    TempWorkdir dir;
};

TEST_F(ShaderTest, BuildsAWorkingProgramQuietly) {
    // Captures from before the construction, so that messages of the build itself count as well.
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
    // Starts after the build, so the text compared below comes from the lookups alone.
    ConsoleCapture console;
    // Three passes make nine failing lookups but must give three lines, in the order of the first
    // pass.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(shader.getUniformLocation("missing"), -1);
        // Declared but optimised away by the compiler: just as unknown.
        EXPECT_EQ(shader.getUniformLocation("unusedScale"), -1);
        // color is an output of the fragment stage, not a vertex input, so it has no attribute
        // location.
        EXPECT_EQ(shader.getAttribLocation("color"), -1);
    }
    EXPECT_EQ(console.err(), "Error: Shader: Unknown uniform location: missing\n"
                             "Error: Shader: Unknown uniform location: unusedScale\n"
                             "Error: Shader: Unknown attribute location: color\n");
}

// A name the program may lack by design stays quiet, also after a rebuild; others are still
// reported.
TEST_F(ShaderTest, UniformsAllowedMissingAreQuietAcrossRebuilds) {
    Shader shader("test.vert", "test.frag");
    shader.allowMissingUniform("unusedScale");
    ConsoleCapture console;
    // The first pass queries the constructor's program and the second the rebuilt one. The rebuild
    // ending the second pass makes a third program, which the lookup of "missing" below uses.
    for (int build = 0; build < 2; ++build) {
        EXPECT_EQ(shader.getUniformLocation("unusedScale"), -1);
        EXPECT_GE(shader.getUniformLocation("tint"), 0);
        shader.createProgram();
    }
    EXPECT_EQ(shader.getUniformLocation("missing"), -1);
    EXPECT_EQ(console.err(), "Error: Shader: Unknown uniform location: missing\n");
}

// One row of the failure table. A missing stage is requested under a file name that was never
// written; a broken one has its good file overwritten with kBroken.
struct FailureCase {
    const char* name;
    bool vertexMissing;
    bool fragmentMissing;
    bool vertexBroken;
    bool fragmentBroken;
    std::string firstLine; // the stage's own line, before the link log
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes, so it has to stay in the namespace of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// ShaderTest already brings in the test base class, so the parameter comes from
// WithParamInterface; TestWithParam would add a second base.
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
    // glGetError() returns one recorded error per call, so the loop drains those a failed build
    // may leave before they can reach a later check.
    while (glGetError() != GL_NO_ERROR) {
    }

    const std::string err = console.err();
    // Compares just the start, since the compiler's and linker's own words follow and differ
    // between drivers. It is an ASSERT because the length checks below presume this prefix.
    ASSERT_EQ(err.substr(0, c.firstLine.size()), c.firstLine) << err;
    if (linked(shader.mProgram)) {
        // A compatibility context links a lone stage against the fixed pipeline: no link log.
        EXPECT_TRUE(c.vertexMissing || c.fragmentMissing);
        EXPECT_EQ(err, c.firstLine);
    } else {
        // The extra 1 means that a single trailing character, such as a bare line end, does not
        // pass for a log.
        EXPECT_GT(err.size(), c.firstLine.size() + 1) << "the link log follows";
    }
    EXPECT_EQ(console.out(), "");
    EXPECT_NE(shader.mProgram, 0u);
    // Linked or not, a program without one of its stages is not one to draw with.
    EXPECT_FALSE(shader.isLinked());
    // The stage name is 0 exactly when its file is missing; a stage that failed to compile keeps
    // its nonzero name.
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

// A stage file that fails to read, or is no file, is a stage file that cannot be loaded.
TEST_F(ShaderTest, AStageFileThatCannotBeReadIsOneThatIsNotThere) {
    // A directory exists under the requested name but has no content to read. /proc/self/mem can
    // be opened on Linux, yet reading from its start fails, as nothing is mapped at address 0.
    std::filesystem::create_directory(dir.path() / "folder.frag");
    for (const std::string fragment : {"/proc/self/mem", "folder.frag"}) {
        SCOPED_TRACE(fragment);
        ConsoleCapture console;
        Shader shader("test.vert", fragment);
        while (glGetError() != GL_NO_ERROR) {
        }
        const std::string first = "Could not load shader file " + fragment + "\n";
        EXPECT_EQ(console.err().substr(0, first.size()), first) << console.err();
        EXPECT_EQ(shader.mFragmentShader, 0u);
        EXPECT_NE(shader.mVertexShader, 0u);
        EXPECT_FALSE(shader.isLinked());
    }
}

TEST_F(ShaderTest, RebuildAfterAFixPicksUpTheFileWithANewProgram) {
    dir.write("test.frag", kBroken);
    ConsoleCapture console;
    Shader shader("test.vert", "test.frag");
    // The names are copied now because createProgram() replaces the members.
    const GLuint broken = shader.mProgram;
    const GLuint brokenVertex = shader.mVertexShader;
    const GLuint brokenFragment = shader.mFragmentShader;
    ASSERT_FALSE(linked(broken));

    dir.write("test.frag", kFragment);
    // Drops the messages of the broken build, so that the empty text expected below speaks for the
    // rebuild alone.
    console.clear();
    shader.createProgram();

    EXPECT_EQ(console.err(), "");
    // OpenGL may reuse a freed name, so this relies on the old program still existing when the new
    // one is created.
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
    // Starts from a complete build, so mFragmentShader holds a real name that the rebuild has to
    // reset to 0.
    Shader shader("test.vert", "test.frag");
    std::filesystem::remove(dir.path() / "test.frag");
    ConsoleCapture console;
    shader.createProgram();
    while (glGetError() != GL_NO_ERROR) {
    }
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves
    // room for a link log after it.
    EXPECT_EQ(console.err().rfind("Could not load shader file test.frag\n", 0), 0u);
    EXPECT_EQ(shader.mFragmentShader, 0u);
    EXPECT_NE(shader.mProgram, 0u);
    EXPECT_FALSE(shader.isLinked());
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
    // OpenGL keeps a deleted shader alive while it is attached to a program, so this holds only
    // once the stage is both deleted and no longer attached.
    EXPECT_FALSE(glIsShader(vertex));
    EXPECT_FALSE(glIsShader(fragment));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

struct DefinesCase {
    const char* name;
    const char* source;
    const char* defines;
    const char* expected;
};

void PrintTo(const DefinesCase& c, std::ostream* os) {
    *os << c.name;
}

class ShaderDefinesTest : public ::testing::TestWithParam<DefinesCase> {};

// The defines must follow #version, which nothing but comments may precede, and the #line after
// them names the file's next line in the numbering of the file's GLSL version.
TEST_P(ShaderDefinesTest, GoAfterTheVersionLineAndGiveTheNextLineItsOwnNumber) {
    const DefinesCase& c = GetParam();
    EXPECT_EQ(Shader::withDefines(c.source, c.defines), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShaderDefinesTest,
    ::testing::Values(
        DefinesCase{"VersionFirst", "#version 400\nout vec4 c;\n", "#define A 1\n",
                    "#version 400\n#define A 1\n#line 2\nout vec4 c;\n"},
        DefinesCase{"CommentsAndSpacesBefore", "// blur\n\n  #  version 400 core\nx\n",
                    "#define A 1\n#define B 2\n",
                    "// blur\n\n  #  version 400 core\n#define A 1\n#define B 2\n#line 4\nx\n"},
        DefinesCase{"VersionCommentedOut", "// #version 330\n#version 400\nx\n", "#define A 1\n",
                    "// #version 330\n#version 400\n#define A 1\n#line 3\nx\n"},
        // Before GLSL 3.30 a #line gave the number of its own line.
        DefinesCase{"OldVersion", "#version 120\nx\n", "#define A 1\n",
                    "#version 120\n#define A 1\n#line 1\nx\n"},
        DefinesCase{"NoVersion", "void main() {}\n", "#define A 1\n",
                    "#define A 1\n#line 0\nvoid main() {}\n"},
        DefinesCase{"NoNewlines", "#version 400", "#define A 1",
                    "#version 400\n#define A 1\n#line 2\n"},
        DefinesCase{"NoDefines", "#version 400\nx\n", "", "#version 400\nx\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShaderTest, FragmentDefinesReachTheStageAndItsMessagesKeepTheFilesLineNumbers) {
    const std::string shaded = "// tinted\n#version 400\nout vec4 color;\n"
                               "void main() { color = vec4(SHADE); }\n";
    dir.write("test.frag", shaded);
    ConsoleCapture console;
    {
        Shader shader("test.vert", "test.frag", "#define SHADE 0.5\n");
        EXPECT_TRUE(shader.isLinked());
        EXPECT_EQ(console.err(), "");
        // Rebuilt with them again.
        shader.createProgram();
        EXPECT_TRUE(shader.isLinked());
        EXPECT_EQ(console.err(), "");
        EXPECT_EQ(shader.mFragmentDefines, "#define SHADE 0.5\n");
    }
    // The vertex stage does not get them: the same text there fails to compile.
    dir.write("test.vert", "#version 400\nvoid main() { gl_Position = vec4(SHADE); }\n");
    {
        Shader shader("test.vert", "test.frag", "#define SHADE 0.5\n");
        EXPECT_FALSE(shader.isLinked());
        EXPECT_EQ(console.err().rfind("Could not compile shader test.vert: ", 0), 0u);
    }
    // Puts the good vertex file back, so that the faults below come from the fragment stage alone.
    dir.write("test.vert", kVertex);
    // A fault on the file's line 5 is reported on line 5, with and without #version.
    const struct {
        std::string source;
        const char* line;
    } faults[] = {{shaded + "broken;\n", "0:5("},
                  {"void main() { gl_FragColor = vec4(SHADE); }\nbroken;\n", "0:2("}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.source);
        dir.write("test.frag", fault.source);
        // The capture is shared by the passes, so the previous fault's messages have to go first.
        console.clear();
        Shader shader("test.vert", "test.frag", "#define SHADE 0.5\n");
        while (glGetError() != GL_NO_ERROR) {
        }
        const std::string err = console.err();
        EXPECT_EQ(err.rfind("Could not compile shader test.frag: ", 0), 0u) << err;
        EXPECT_NE(err.find(fault.line), std::string::npos) << err;
        // Had the defines been lost, the undeclared SHADE would show up as an error of its own.
        EXPECT_EQ(err.find("SHADE"), std::string::npos) << "only the fault is reported: " << err;
    }
}

} // namespace
