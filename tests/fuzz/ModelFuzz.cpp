// Fuzz target over model files. The first byte of an input picks the format (by the file's
// extension, as the importer does); the rest is the model file, and for OBJ files an optional
// second part after a line of "%%" is its material library "fuzz.mtl". Every input is imported
// like a model a level names, meshes uploaded to the GPU included.

#include "FuzzSupport.h"

#include "gl/Texture.h"
#include "scene/Model.h"
#include "scene/ModelLoader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The formats a level may bring: the kit's own OBJ and a few other common ones.
const char* const kExtensions[] = {".obj", ".ply", ".stl", ".off", ".gltf"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::enterScratchFolderQuietly();
    fuzzsupport::openWindow();
    Config::reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string extension =
        kExtensions[data[0] % (sizeof(kExtensions) / sizeof(*kExtensions))];
    const std::vector<std::string> parts = fuzzsupport::split(data + 1, size - 1, 2);
    const std::string path = "res/models/fuzz" + extension;
    fuzzsupport::replaceFile(path, parts[0], true);
    fuzzsupport::replaceFile("res/models/fuzz.mtl", parts.size() > 1 ? parts[1] : "",
                             parts.size() > 1);
    std::shared_ptr<Model> model = ModelLoader::instance().loadModel(path);
    if (model && model->mMeshes.empty()) {
        std::abort(); // a model is only made from at least one mesh
    }
    // Textures the input named would otherwise pile up in the store.
    Texture::instance().release();
    fuzzsupport::forgetLoggedTexts();
    return 0;
}
