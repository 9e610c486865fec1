#pragma once

#include <GL/glew.h>
#include <string>
#include <utility>
#include <vector>

// One GLSL program built from a vertex-stage file and a fragment-stage file. Every failure is
// printed to the console and the program goes on; `createProgram` rebuilds it in place from the
// same files, so edited shaders take effect without a restart. Needs the window's OpenGL context
// to be current for its whole life; owns its three GL names.
class Shader {
  public:
    // Stores the paths (relative ones taken from the game's data folder, see GamePaths) and
    // builds the program. `fragmentDefines` (lines such as "#define NAME value\n") are put into
    // the fragment stage after its #version line at every build, the file's own lines keeping
    // their numbers in messages; a file that does not use them builds as it is.
    Shader(std::string vertexPath, std::string fragmentPath, std::string fragmentDefines = {});
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Builds the program, deleting the previous one first. The program name changes on a rebuild;
    // drawing code reads `mProgram` at each use.
    void createProgram();

    // Reads, creates and compiles one stage of `type` from `path` into `shader`. A missing file
    // leaves `shader` untouched; a compile error keeps the stage so that the link reports too.
    void loadShader(const std::string& path, GLenum type, GLuint& shader);

    // `source` with `defines` after its #version line (at the start without one), followed by a
    // #line directive that gives the next line of `source` its own number again.
    static std::string withDefines(const std::string& source, const std::string& defines);

    // Location of an active uniform or attribute, or -1; a missing name is logged once as an error.
    // Uniform locations are remembered until the program is rebuilt, so drawing code may ask for
    // them every frame without asking the driver again.
    GLint getUniformLocation(const char* name) const;
    GLint getUniformLocation(const std::string& name) const {
        return getUniformLocation(name.c_str());
    }
    GLint getAttribLocation(const char* name) const;
    GLint getAttribLocation(const std::string& name) const {
        return getAttribLocation(name.c_str());
    }

    // Uniforms the program may lack by design (a build whose defines leave a texture out, while
    // the drawing code still sets every sampler): asked for, they give -1 without an error. Kept
    // across rebuilds.
    void allowMissingUniform(std::string name) { mMayLack.push_back(std::move(name)); }

    // Whether the last build linked from both stages, read and compiled: drawing with a program
    // that did not raises an OpenGL error at every use, or draws nothing (a driver may link a
    // program whose stage file is missing), so callers skip their pass or fall back instead.
    bool isLinked() const { return mLinked; }

    std::string mVertexPath;
    std::string mFragmentPath;
    std::string mFragmentDefines;
    GLuint mProgram = 0;
    GLuint mVertexShader = 0;
    GLuint mFragmentShader = 0;

  private:
    // Uniform locations asked for since the program was built, in the order first asked.
    mutable std::vector<std::pair<std::string, GLint>> mLocations;
    std::vector<std::string> mMayLack;
    bool mLinked = false;

    // Detaches and deletes both stages and the program; names back to 0.
    void release();
};
