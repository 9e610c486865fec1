/*
 * Guards the importer's file access in two stages. Before an import, a static check parses the
 * first bytes of an OFF file and compares the declared counts with the file's size. During the
 * import, each opened file is either passed through to the default file system or, for a material
 * library, read whole, trimmed and served from memory. Both kinds of stream come wrapped in a
 * counter shared with the file system, and that count tells the next open whether another file is
 * still being read.
 */
#include "scene/ModelFileSystem.h"

#include "base/RegularFile.h"

#include <assimp/MemoryIOWrapper.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace {

std::string lowered(std::string text) {
    // The character goes through unsigned char because tolower is undefined for negative values,
    // which bytes above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool endsWith(const std::string& path, const char* extension) {
    const std::size_t size = std::strlen(extension);
    // Only the path is lowered, so the extension must be passed in lower case.
    return path.size() >= size && lowered(path.substr(path.size() - size)) == extension;
}

bool isMaterialLibrary(const std::string& path) {
    return endsWith(path, ".mtl");
}

// A stream that counts itself among the open ones while it lives.
class CountedStream : public Assimp::IOStream {
  public:
    // Takes ownership of `stream`. The counter is shared, so a stream can still count itself out
    // after the file system has gone.
    CountedStream(Assimp::IOStream* stream, std::shared_ptr<int> open)
        : mStream(stream), mOpen(std::move(open)) {
        ++*mOpen;
    }
    ~CountedStream() override { --*mOpen; }
    std::size_t Read(void* buffer, std::size_t size, std::size_t count) override {
        return mStream->Read(buffer, size, count);
    }
    std::size_t Write(const void* buffer, std::size_t size, std::size_t count) override {
        return mStream->Write(buffer, size, count);
    }
    aiReturn Seek(std::size_t offset, aiOrigin origin) override {
        return mStream->Seek(offset, origin);
    }
    std::size_t Tell() const override { return mStream->Tell(); }
    std::size_t FileSize() const override { return mStream->FileSize(); }
    void Flush() override { mStream->Flush(); }

  private:
    std::unique_ptr<Assimp::IOStream> mStream;
    std::shared_ptr<int> mOpen;
};

// Reads an OFF header the way the importer does, and more leniently (comments are skipped too):
// the optional "ST", "C", "N", "4" and "n" prefixes, "OFF" (which may be missing), a dimension
// after the "n" prefix, then the vertex and the face count. Counts beyond 64 bits saturate.
class OffHeader {
  public:
    explicit OffHeader(const std::string& text) : mText(text) {
        skipBlanks();
        // Each prefix is optional but the order is fixed. "nOFF 3 8 6" takes "n" and "OFF", drops
        // the dimension 3 and leaves 8 vertices and 6 faces.
        for (const char* prefix : {"ST", "C", "N", "4"}) {
            accept(prefix);
        }
        const bool dimension = accept("n");
        accept("OFF");
        if (dimension) {
            number();
        }
        mVertices = number();
        mFaces = number();
    }
    std::uint64_t vertices() const { return mVertices; }
    std::uint64_t faces() const { return mFaces; }

  private:
    bool accept(const char* word) {
        const std::size_t size = std::strlen(word);
        // The position never passes the end of the text, which compare needs: beyond it, it would
        // throw.
        if (mText.compare(mPos, size, word) != 0) {
            return false;
        }
        mPos += size;
        return true;
    }
    void skipBlanks() {
        while (mPos < mText.size()) {
            if (mText[mPos] == '#') {
                const std::size_t end = mText.find('\n', mPos);
                // Stops on the line break itself, which the next round skips as white space.
                mPos = end == std::string::npos ? mText.size() : end;
            } else if (std::isspace(static_cast<unsigned char>(mText[mPos]))) {
                ++mPos;
            } else {
                break;
            }
        }
    }
    std::uint64_t number() {
        skipBlanks();
        std::uint64_t value = 0;
        while (mPos < mText.size() && std::isdigit(static_cast<unsigned char>(mText[mPos]))) {
            const std::uint64_t digit = static_cast<std::uint64_t>(mText[mPos] - '0');
            // Tests before multiplying, so the sum cannot wrap. Once at the maximum, the value
            // stays there whatever digits follow. With no digit at all the result is 0.
            value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
            ++mPos;
        }
        return value;
    }

    // A reference, so the text must outlive the header object.
    const std::string& mText;
    std::size_t mPos = 0;
    std::uint64_t mVertices = 0;
    std::uint64_t mFaces = 0;
};

// The text from the first line whose first word is "newmtl" on; nothing when there is none.
std::string fromFirstMaterial(const std::string& text) {
    std::size_t line = 0;
    while (line < text.size()) {
        std::size_t word = line;
        while (word < text.size() && (text[word] == ' ' || text[word] == '\t')) {
            ++word;
        }
        if (text.compare(word, 6, "newmtl") == 0) {
            // Cuts at the start of the line, so the statement keeps its indentation.
            return text.substr(line);
        }
        const std::size_t end = text.find('\n', line);
        if (end == std::string::npos) {
            break;
        }
        line = end + 1;
    }
    return std::string();
}

} // namespace

bool ModelFileSystem::mayImport(const std::string& path, std::string& problem) {
    problem.clear();
    std::string head;
    if (RegularFile::readStart(path, head, 512) != RegularFile::Status::Ok) {
        return true; // the importer says what is wrong with it
    }
    // Either sign is enough: an OFF file under another name is checked too, as is a file named
    // ".off" with any first bytes.
    if (!endsWith(path, ".off") && lowered(head.substr(0, 3)) != "off") {
        return true;
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return true;
    }
    // Every vertex and every face takes at least a line of its own.
    const OffHeader header(head);
    // Each count is compared alone first, so the sum in the last test cannot overflow. A 19-byte
    // file declaring 4000000000 vertices stops at the first test.
    if (header.vertices() > size || header.faces() > size ||
        header.vertices() + header.faces() > size) {
        problem = "The file declares " + std::to_string(header.vertices()) + " vertices and " +
                  std::to_string(header.faces()) + " faces, more than its " + std::to_string(size) +
                  " bytes can hold";
        return false;
    }
    return true;
}

ModelFileSystem::ModelFileSystem() : mOpenStreams(std::make_shared<int>(0)) {}

void ModelFileSystem::setObjModel(bool objModel) {
    mObjModel = objModel;
}

Assimp::IOStream* ModelFileSystem::Open(const char* file, const char* mode) {
    const bool writing = std::strchr(mode, 'w') != nullptr;
    std::error_code ignored;
    // The form with an error code returns false for a path that cannot be examined instead of
    // throwing. Writing skips the test, since the file may not exist yet.
    if (!writing && !std::filesystem::is_regular_file(file, ignored)) {
        return nullptr;
    }
    // The count must be read before this file's own stream is made. The OBJ model itself opens at
    // count 0 and passes through unchanged; a library it names as "colours.txt" opens at count 1
    // and is trimmed.
    const bool materialLibrary =
        !writing && (isMaterialLibrary(file) || (mObjModel && *mOpenStreams > 0));
    if (!materialLibrary) {
        Assimp::IOStream* stream = DefaultIOSystem::Open(file, mode);
        return stream == nullptr ? nullptr : new CountedStream(stream, mOpenStreams);
    }
    std::string content;
    if (RegularFile::read(file, content) != RegularFile::Status::Ok) {
        return nullptr;
    }
    const std::string text = fromFirstMaterial(content);
    auto* buffer = new std::uint8_t[text.size()];
    std::memcpy(buffer, text.data(), text.size());
    // The flag hands the buffer to the memory stream, which frees it with delete[], so it has to
    // come from new[]. A library without "newmtl" becomes an empty stream, not a failed open.
    return new CountedStream(new Assimp::MemoryIOStream(buffer, text.size(), true), mOpenStreams);
}
