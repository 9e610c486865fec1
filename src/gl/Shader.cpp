#include "gl/Shader.h"

#include "base/RegularFile.h"
#include "config/GamePaths.h"
#include "core/Log.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return {};
    }
    std::vector<char> log(static_cast<size_t>(length));
    GLsizei written = 0;
    glGetProgramInfoLog(program, length, &written, log.data());
    return std::string(log.data(), static_cast<size_t>(written));
}

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return {};
    }
    std::vector<char> log(static_cast<size_t>(length));
    GLsizei written = 0;
    glGetShaderInfoLog(shader, length, &written, log.data());
    return std::string(log.data(), static_cast<size_t>(written));
}

// Whether `shader` was read and compiled: a file that could not be read leaves it 0.
bool stageBuilt(GLuint shader) {
    if (shader == 0) {
        return false;
    }
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    return compiled == GL_TRUE;
}

// A #line directive after which the compiler counts the next line as `next`. Before GLSL 3.30 the
// number given was that of the directive's own line.
std::string lineDirective(int next, int version) {
    return "#line " + std::to_string(version < 330 ? next - 1 : next) + "\n";
}

} // namespace

Shader::Shader(std::string vertexPath, std::string fragmentPath, std::string fragmentDefines)
    : mVertexPath(GamePaths::current().data(vertexPath)),
      mFragmentPath(GamePaths::current().data(fragmentPath)),
      mFragmentDefines(std::move(fragmentDefines)) {
    createProgram();
}

Shader::~Shader() {
    release();
}

void Shader::release() {
    // A stage that never loaded is 0; detaching it would only raise a GL error.
    if (mFragmentShader != 0) {
        glDetachShader(mProgram, mFragmentShader);
        glDeleteShader(mFragmentShader);
        mFragmentShader = 0;
    }
    if (mVertexShader != 0) {
        glDetachShader(mProgram, mVertexShader);
        glDeleteShader(mVertexShader);
        mVertexShader = 0;
    }
    if (mProgram != 0) {
        glDeleteProgram(mProgram);
        mProgram = 0;
    }
}

void Shader::createProgram() {
    // The new program is created while the old one still exists, so a rebuild always yields a
    // name of its own.
    const GLuint program = glCreateProgram();
    mLocations.clear();
    mLinked = false;
    if (mProgram != 0) {
        glUseProgram(0);
        release();
    }
    mProgram = program;
    if (mProgram == 0) {
        std::cerr << "Shader error: Could not create Program" << std::endl;
        return;
    }
    loadShader(mVertexPath, GL_VERTEX_SHADER, mVertexShader);
    loadShader(mFragmentPath, GL_FRAGMENT_SHADER, mFragmentShader);
    // A missing stage is attached all the same: OpenGL rejects it and the loop's error drain
    // reports it, and the failed link below prints why the program is unusable.
    glAttachShader(mProgram, mVertexShader);
    glAttachShader(mProgram, mFragmentShader);
    glLinkProgram(mProgram);
    GLint linked = GL_FALSE;
    glGetProgramiv(mProgram, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        std::cerr << programLog(mProgram) << std::endl;
    }
    // A driver may link a program with a stage missing (the fixed pipeline or undefined output
    // stands in for it); drawing with it gives a blank picture, so it counts as not built.
    mLinked = linked == GL_TRUE && stageBuilt(mVertexShader) && stageBuilt(mFragmentShader);
}

void Shader::loadShader(const std::string& path, GLenum type, GLuint& shader) {
    // A file that fails to read counts as one that is not there.
    std::string source;
    if (RegularFile::read(path, source) != RegularFile::Status::Ok) {
        std::cerr << "Could not load shader file " << path << std::endl;
        return;
    }

    shader = glCreateShader(type);
    if (shader == 0) {
        std::cerr << "Could not create shader " << path << std::endl;
        return;
    }
    const std::string built =
        type == GL_FRAGMENT_SHADER ? withDefines(source, mFragmentDefines) : source;
    const char* text = built.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_FALSE) {
        std::cerr << "Could not compile shader " << path << ": " << shaderLog(shader) << std::endl;
    }
}

GLint Shader::getUniformLocation(const char* name) const {
    // A handful of names per program: a linear search beats hashing them.
    for (const auto& [known, location] : mLocations) {
        if (known == name) {
            return location;
        }
    }
    const GLint location = glGetUniformLocation(mProgram, name);
    mLocations.emplace_back(name, location);
    if (location == -1 && std::find(mMayLack.begin(), mMayLack.end(), name) == mMayLack.end()) {
        Log::errorOnce(std::string("Shader: Unknown uniform location: ") + name);
    }
    return location;
}

GLint Shader::getAttribLocation(const char* name) const {
    const GLint location = glGetAttribLocation(mProgram, name);
    if (location == -1) {
        Log::errorOnce(std::string("Shader: Unknown attribute location: ") + name);
    }
    return location;
}

std::string Shader::withDefines(const std::string& source, const std::string& defines) {
    if (defines.empty()) {
        return source;
    }
    const std::string lines = defines.back() == '\n' ? defines : defines + '\n';
    // Nothing but comments may come before #version, so the defines go after it.
    std::size_t start = 0;
    for (int line = 1; start < source.size(); ++line) {
        const std::size_t end = source.find('\n', start);
        const std::size_t next = end == std::string::npos ? source.size() : end + 1;
        std::size_t at = source.find_first_not_of(" \t\r", start);
        if (at < next && source[at] == '#') {
            at = source.find_first_not_of(" \t", at + 1);
            if (at < next && source.compare(at, 7, "version") == 0) {
                const int version = std::atoi(source.c_str() + at + 7);
                return source.substr(0, next) + (end == std::string::npos ? "\n" : "") + lines +
                       lineDirective(line + 1, version) + source.substr(next);
            }
        }
        start = next;
    }
    // Without #version the file is GLSL 1.10.
    return lines + lineDirective(1, 110) + source;
}
