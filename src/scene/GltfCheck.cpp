/*
 * Tests whether the byte ranges a glTF file declares fit the data it has, for both the text and
 * the binary form. Checker loads the whole file, takes the JSON out of the container if there is
 * one, then follows the references: buffers against the bytes they hold, views against buffers,
 * accessors against views. The first two stages leave their sizes in mBuffers and mViews for the
 * next one, so their order is fixed. The first problem found ends the run, and its text reaches
 * the caller through the problem string.
 */
#include "scene/GltfCheck.h"

#include <json/json.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kGlbMagic = 0x46546C67;          // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;         // "JSON"
constexpr std::uint32_t kBinaryChunk = 0x004E4942;       // "BIN\0"
constexpr std::uint64_t kLimit = std::uint64_t(1) << 62; // beyond any file; sums stay exact

// Puts four bytes together with the lowest first, whatever the byte order of the machine: 67 6C 54
// 46 in hex becomes 0x46546C67. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended over the others. The caller must make sure that at + 4 bytes exist.
std::uint32_t word(const std::string& data, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// Reads the numbers a file gives the way the import library does: only as whole numbers
// written without a point or exponent; anything else is refused rather than guessed.
class Checker {
  public:
    Checker(const std::string& path, std::string& problem) : mPath(path), mProblem(problem) {}

    // True means that no problem was found, which includes a file that cannot be opened: that case
    // is not reported here.
    bool run() {
        std::ifstream in(mPath, std::ios::binary);
        if (!in.is_open()) {
            return true;
        }
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A text file is parsed whole; for the binary form readContainer replaces this copy with
        // the JSON chunk alone.
        std::string json = data;
        std::uint64_t binaryLength = 0;
        bool binary = false;
        if (data.size() >= 4 && word(data, 0) == kGlbMagic) {
            if (!readContainer(data, json, binaryLength)) {
                return false;
            }
            binary = true;
        }
        Json::Value root;
        Json::CharReaderBuilder builder;
        builder["rejectDupKeys"] = true; // the import library takes the first of two, we the last
        std::string errors;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        // Looking up a key in something that is not an object makes the JSON library throw, so the
        // root is tested here and each list entry in its own stage.
        if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors) ||
            !root.isObject()) {
            return fail("The file is not a glTF document that can be checked");
        }
        // The && stops at the first stage that fails, so a later stage never works with an
        // incomplete mBuffers or mViews.
        return buffers(root, binary, binaryLength) && views(root) && accessors(root);
    }

  private:
    // Returns false so that callers can record the problem and leave in one statement.
    bool fail(const std::string& problem) {
        mProblem = problem;
        return false;
    }

    // The JSON chunk has its length at byte 12, its type at 16 and its data from 20, so 20 bytes
    // must exist before either word is read.
    bool readContainer(const std::string& data, std::string& json, std::uint64_t& binaryLength) {
        if (data.size() < 20 || word(data, 16) != kJsonChunk) {
            return fail("The binary glTF file has no JSON chunk");
        }
        // Held in 64 bits so that adding 20 to a length close to 2^32 cannot wrap and slip under
        // the file size.
        const std::uint64_t jsonLength = word(data, 12);
        if (20 + jsonLength > data.size()) {
            return fail("The binary glTF file's JSON chunk runs past the end of the file");
        }
        json = data.substr(20, static_cast<std::size_t>(jsonLength));
        // Chunks start on multiples of four, so the JSON length is rounded up: 61 bytes take 64,
        // and the next chunk begins at 84.
        const std::uint64_t next = 20 + (jsonLength + 3) / 4 * 4;
        // The binary chunk is optional. With fewer than 8 bytes left there is no room for its
        // header, and binaryLength stays 0.
        if (next + 8 <= data.size()) {
            if (word(data, static_cast<std::size_t>(next + 4)) != kBinaryChunk) {
                return fail("The binary glTF file's second chunk is not its binary chunk");
            }
            binaryLength = word(data, static_cast<std::size_t>(next));
            if (next + 8 + binaryLength > data.size()) {
                return fail("The binary glTF file's binary chunk runs past the end of the file");
            }
        }
        return true;
    }

    // A whole number of at least 0 (absent: `fallback`, or refused when there is none).
    bool number(const Json::Value& object, const char* key, const std::string& what,
                std::uint64_t& out, bool required, std::uint64_t fallback = 0) {
        // The lookup yields null both for a missing key and for one written as null, so an
        // optional number may be either.
        const Json::Value& value = object[key];
        if (value.isNull() && !required) {
            out = fallback;
            return true;
        }
        // The JSON library stores whole numbers as signed or, when too large for that, unsigned,
        // so both kinds are accepted. 12 passes, while 12.0, 1e3, -1 and "12" are refused.
        if (value.type() == Json::uintValue ||
            (value.type() == Json::intValue && value.asInt64() >= 0)) {
            out = value.asUInt64();
            // Values from 2^62 up fall through to the failure below. Two accepted numbers
            // therefore add up to less than 2^63, and the range checks need no overflow test.
            if (out < kLimit) {
                return true;
            }
        }
        return fail(what + ": \"" + key + "\" is not a whole number of 0 or more");
    }

    // A key that is missing or not an array counts as an empty list. The fallback is static
    // because a reference to it is returned.
    const Json::Value& list(const Json::Value& root, const char* key) {
        static const Json::Value empty(Json::arrayValue);
        const Json::Value& value = root[key];
        return value.isArray() ? value : empty;
    }

    // Works from the length and the closing equals signs alone, without decoding: four characters
    // stand for three bytes, less one for each sign, so "QUI=" gives 3 - 1 = 2. Empty data is
    // valid and holds 0 bytes.
    static std::uint64_t base64Length(const std::string& data, bool& valid) {
        valid = data.size() % 4 == 0;
        if (!valid || data.size() < 4) {
            return 0;
        }
        const std::uint64_t equals =
            (data[data.size() - 1] == '=') + (data[data.size() - 2] == '=');
        return data.size() / 4 * 3 - equals;
    }

    bool buffers(const Json::Value& root, bool binary, std::uint64_t binaryLength) {
        const Json::Value& list = this->list(root, "buffers");
        const std::filesystem::path folder = std::filesystem::path(mPath).parent_path();
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const std::string what = "Buffer " + std::to_string(i);
            const Json::Value& buffer = list[i];
            std::uint64_t length = 0;
            if (!buffer.isObject() || !number(buffer, "byteLength", what, length, true)) {
                // When number has failed it has already written its own message, which must not be
                // replaced. An empty mProblem therefore means the entry was not an object; this
                // relies on check clearing the string first.
                return mProblem.empty() ? fail(what + " is not an object") : false;
            }
            std::uint64_t holds = 0;
            const Json::Value& uri = buffer["uri"];
            if (uri.isNull()) {
                // Only the first buffer can stand for the binary chunk. Any other buffer without a
                // uri holds 0 bytes, so it passes only with a declared length of 0.
                holds = binary && i == 0 ? binaryLength : 0;
            } else if (!uri.isString()) {
                return fail(what + ": \"uri\" is not text");
            } else if (uri.asString().rfind("data:", 0) == 0) {
                const std::string text = uri.asString();
                const std::size_t comma = text.find(',');
                if (comma == std::string::npos) {
                    return fail(what + ": its data: URI holds no data");
                }
                const std::string header = text.substr(0, comma);
                const std::string payload = text.substr(comma + 1);
                if (header.size() >= 7 && header.compare(header.size() - 7, 7, ";base64") == 0) {
                    bool valid = false;
                    holds = base64Length(payload, valid);
                    if (!valid) {
                        return fail(what + ": its data: URI is not base64 data");
                    }
                } else {
                    holds = payload.size();
                }
            } else {
                const std::filesystem::path file(uri.asString());
                // Any ".." part is refused, even where the path would end up inside the folder
                // again, as in "a/../b.bin". An empty uri would name the folder itself.
                bool outside = file.is_absolute() || uri.asString().empty();
                for (const auto& part : file) {
                    outside = outside || part == "..";
                }
                if (outside) {
                    return fail(what +
                                " names a file outside the model's folder: " + uri.asString());
                }
                std::error_code error;
                const std::filesystem::path full = folder / file;
                if (!std::filesystem::is_regular_file(full, error)) {
                    return fail(what + ": Could not open " + full.string());
                }
                holds = std::filesystem::file_size(full, error);
                // On failure file_size returns the largest possible value, which would let any
                // declared length pass, so the error is tested before the comparison.
                if (error) {
                    return fail(what + ": Could not open " + full.string());
                }
            }
            if (length > holds) {
                return fail(what + " declares " + std::to_string(length) + " bytes and holds " +
                            std::to_string(holds));
            }
            // The declared length is kept, not the amount held: with 96 declared and 100 held, a
            // view may reach byte 96 at most.
            mBuffers.push_back(length);
        }
        return true;
    }

    bool views(const Json::Value& root) {
        const Json::Value& list = this->list(root, "bufferViews");
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const std::string what = "Buffer view " + std::to_string(i);
            const Json::Value& view = list[i];
            if (!view.isObject()) {
                return fail(what + " is not an object");
            }
            std::uint64_t buffer = 0;
            std::uint64_t offset = 0;
            std::uint64_t length = 0;
            std::uint64_t stride = 0;
            if (!number(view, "buffer", what, buffer, true) ||
                !number(view, "byteOffset", what, offset, false) ||
                !number(view, "byteLength", what, length, true) ||
                !number(view, "byteStride", what, stride, false)) {
                return false;
            }
            if (buffer >= mBuffers.size()) {
                return fail(what + " names buffer " + std::to_string(buffer) +
                            ", which the file does not have");
            }
            // 0 stands for a stride that is absent, meaning that elements follow each other
            // without gaps.
            if (stride != 0 && (stride < 4 || stride > 252)) {
                return fail(what + ": its stride of " + std::to_string(stride) +
                            " bytes is not from 4 to 252");
            }
            // In a buffer of 96 bytes, offset 80 with length 20 reaches byte 100 and is refused;
            // length 16 ends exactly at 96 and passes.
            if (offset + length > mBuffers[buffer]) {
                return fail(what + " reaches byte " + std::to_string(offset + length) +
                            " of buffer " + std::to_string(buffer) + ", which holds " +
                            std::to_string(mBuffers[buffer]) + " bytes");
            }
            mViews.push_back({length, stride});
        }
        return true;
    }

    // 0 marks a type that is not known, which accessors turns into a failure.
    static std::uint64_t componentSize(std::uint64_t type) {
        switch (type) {
        case 5120: // byte
        case 5121: // unsigned byte
            return 1;
        case 5122: // short
        case 5123: // unsigned short
            return 2;
        case 5125: // unsigned int
        case 5126: // float
            return 4;
        default:
            return 0;
        }
    }

    static std::uint64_t components(const std::string& type) {
        // Names and counts are paired by position, and the loop bound of 7 must match both arrays.
        const char* const names[] = {"SCALAR", "VEC2", "VEC3", "VEC4", "MAT2", "MAT3", "MAT4"};
        const std::uint64_t counts[] = {1, 2, 3, 4, 4, 9, 16};
        for (std::size_t i = 0; i < 7; ++i) {
            if (type == names[i]) {
                return counts[i];
            }
        }
        return 0;
    }

    bool accessors(const Json::Value& root) {
        const Json::Value& list = this->list(root, "accessors");
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const std::string what = "Accessor " + std::to_string(i);
            const Json::Value& accessor = list[i];
            if (!accessor.isObject()) {
                return fail(what + " is not an object");
            }
            if (accessor.isMember("sparse")) {
                return fail(what + " is sparse, which the game does not read");
            }
            std::uint64_t offset = 0;
            std::uint64_t componentType = 0;
            std::uint64_t count = 0;
            if (!number(accessor, "byteOffset", what, offset, false) ||
                !number(accessor, "componentType", what, componentType, true) ||
                !number(accessor, "count", what, count, true)) {
                return false;
            }
            const Json::Value& type = accessor["type"];
            const std::uint64_t size = componentSize(componentType);
            const std::uint64_t parts = type.isString() ? components(type.asString()) : 0;
            // Tested before the buffer view is looked at, so an accessor without a view still
            // needs a known type.
            if (size == 0 || parts == 0) {
                return fail(what + " has no component type and type the game knows");
            }
            if (!accessor.isMember("bufferView")) {
                continue; // all zeros: nothing is read from a buffer
            }
            std::uint64_t view = 0;
            if (!number(accessor, "bufferView", what, view, true)) {
                return false;
            }
            if (view >= mViews.size()) {
                return fail(what + " names buffer view " + std::to_string(view) +
                            ", which the file does not have");
            }
            // Together with a stride of at most 252, or an element of at most 4 * 16 = 64 bytes,
            // this bounds the product below.
            if (count >= (std::uint64_t(1) << 32)) {
                return fail(what + " has more than 4294967295 elements");
            }
            const std::uint64_t element = size * parts;
            const std::uint64_t stride = mViews[view].stride != 0 ? mViews[view].stride : element;
            // Both factors stay below 2^32, so the sum cannot wrap.
            const std::uint64_t end = count == 0 ? 0 : offset + (count - 1) * stride + element;
            if (end > mViews[view].length) {
                return fail(what + " reaches byte " + std::to_string(end) + " of buffer view " +
                            std::to_string(view) + ", which holds " +
                            std::to_string(mViews[view].length) + " bytes");
            }
        }
        return true;
    }

    struct View {
        std::uint64_t length;
        std::uint64_t stride;
    };

    // Both references belong to the caller of check and must outlive the Checker, which lasts for
    // a single expression there.
    const std::string& mPath;
    std::string& mProblem;
    std::vector<std::uint64_t> mBuffers; // bytes each buffer may be read at
    std::vector<View> mViews;
};

} // namespace

// Returns true with an empty problem when nothing was found, and false with a message otherwise.
// Exceptions derived from std::exception do not leave this function.
bool GltfCheck::check(const std::string& path, std::string& problem) {
    problem.clear();
    try {
        return Checker(path, problem).run();
    } catch (const std::exception&) {
        // The JSON library throws on values it cannot convert; such a file is not checked.
        problem = "The file is not a glTF document that can be checked";
        return false;
    }
}
