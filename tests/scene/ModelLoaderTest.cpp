#include "scene/ModelLoader.h"
#include "config/Config.h"
#include "core/Log.h"
#include "gl/Texture.h"
#include "render/Display.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

#include <FreeImage.h>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

// Three single-triangle meshes at x = 0, 10 and 20 (file mesh 0, 1, 2). Node "top" holds mesh 2
// and has the child "inner" with mesh 0; its sibling "side" holds mesh 1. Depth first that is
// 20, 0, 10; breadth first it would be 20, 10, 0.
const char* kNestedGltf =
    R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 2]}],
"nodes": [{"name": "top", "mesh": 2, "children": [1]}, {"name": "inner", "mesh": 0},
          {"name": "side", "mesh": 1}],
"meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]},
           {"primitives": [{"attributes": {"POSITION": 1}}]},
           {"primitives": [{"attributes": {"POSITION": 2}}]}],
"accessors": [
  {"bufferView": 0, "byteOffset": 0, "componentType": 5126, "count": 3, "type": "VEC3",
   "min": [0, 0, 0], "max": [1, 1, 0]},
  {"bufferView": 0, "byteOffset": 36, "componentType": 5126, "count": 3, "type": "VEC3",
   "min": [10, 0, 0], "max": [11, 1, 0]},
  {"bufferView": 0, "byteOffset": 72, "componentType": 5126, "count": 3, "type": "VEC3",
   "min": [20, 0, 0], "max": [21, 1, 0]}],
"bufferViews": [{"buffer": 0, "byteLength": 108}],
"buffers": [{"byteLength": 108, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAgQQAAAAAAAAAAAAAwQQAAAAAAAAAAAAAgQQAAgD8AAAAAAACgQQAAAAAAAAAAAACoQQAAAAAAAAAAAACgQQAAgD8AAAAA"}]}
)";

// Two objects with their own materials; the second also has a line, which is no triangle.
const char* kTwoObjects = R"(mtllib two.mtl
v -1 0 -2
v 3 2 2
v 0 1 0
v 1 1 1
vt 0.25 0.1
vt 1 0
vt 0 1
vn 0 0 1
o shiny
usemtl shiny
f 1/1/1 2/2/1 3/3/1
o bare
usemtl bare
f 2 3 4
l 1 4
)";

const char* kTwoMaterials = R"(newmtl shiny
Ns 128
Ka 0.1 0.2 0.3
Kd 0.4 0.5 0.6
Ks 0.7 0.8 0.9
map_Kd tex.png
newmtl bare
)";

const char* kDefaultsOut = "Texture: res/textures/default_diffuse.png loaded\n"
                           "Texture: res/textures/default_specular.png loaded\n"
                           "Texture: res/textures/default_normal.png loaded\n";

void writePng(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    FIBITMAP* bitmap = FreeImage_Allocate(1, 1, 24);
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, bitmap, path.string().c_str(), 0));
    FreeImage_Unload(bitmap);
}

class ModelLoaderTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        Log::instance().mErrors.clear();
        Log::instance().mMessages.clear();
        ModelLoader::clear();
        Texture::clear();
    }
    void TearDown() override { ModelLoader::clear(); }

    void writeDefaultTextures() {
        for (const char* name :
             {"default_diffuse.png", "default_specular.png", "default_normal.png"}) {
            writePng(dir.path() / "res/textures" / name);
        }
        console.clear();
    }

    TempWorkdir dir;
    ConsoleCapture console;
};

} // namespace

TEST_F(ModelLoaderTest, ImportsEachNameOnceUntilCleared) {
    writeDefaultTextures();
    dir.write("res/models/tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    auto first = ModelLoader::getModel("tri.obj");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ModelLoader::getModel("tri.obj"), first);
    EXPECT_EQ(console.out(), std::string("Importing model res/models/tri.obj\n"
                                         "Processing model res/models/tri.obj\n") +
                                 kDefaultsOut);
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(ModelLoader::instance().mDirectory, "res/models/");

    console.clear();
    ModelLoader::clear();
    auto second = ModelLoader::getModel("tri.obj");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->mTriangles, 1u); // the old model stays usable
    EXPECT_EQ(console.out(), "Importing model res/models/tri.obj\n"
                             "Processing model res/models/tri.obj\n");
}

TEST_F(ModelLoaderTest, FailedImportsAreLoggedOnceAndNotCached) {
    struct Case {
        const char* file;
        const char* content; // null: no file at all
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"missing.obj", nullptr, "Importing model res/models/missing.obj\n",
         "Error: Assimp (res/models/missing.obj): Unable to open file "
         "\"res/models/missing.obj\".\n"},
        {"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\nl 1 2\n",
         "Importing model res/models/points.obj\nProcessing model res/models/points.obj\n",
         "Error: Assimp (res/models/points.obj): The model has no mesh with triangles\n"},
        // The importer's own check of the data refuses a mesh without faces.
        {"empty.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "Importing model res/models/empty.obj\n",
         "Error: Assimp (res/models/empty.obj): Validation failed: Mesh  contains no faces\n"},
    };
    writeDefaultTextures();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.content != nullptr) {
            dir.write(std::string("res/models/") + c.file, c.content);
        }
        console.clear();
        EXPECT_EQ(ModelLoader::getModel(c.file), nullptr);
        EXPECT_EQ(console.out(), c.out);
        EXPECT_EQ(console.err(), c.err);
        // Asked again, the file is read again, but the error stays silent.
        console.clear();
        EXPECT_EQ(ModelLoader::getModel(c.file), nullptr);
        EXPECT_EQ(console.out(), c.out);
        EXPECT_EQ(console.err(), "");
    }
    EXPECT_TRUE(ModelLoader::instance().mModels.empty());
}

TEST_F(ModelLoaderTest, MeshesComeInDepthFirstNodeOrder) {
    writeDefaultTextures();
    dir.write("res/models/nested.gltf", kNestedGltf);
    auto model = ModelLoader::getModel("nested.gltf");
    ASSERT_NE(model, nullptr);
    std::vector<float> order;
    for (const auto& mesh : model->getMeshes()) {
        order.push_back(mesh->mMin.x);
    }
    EXPECT_EQ(order, (std::vector<float>{20, 0, 10}));
    EXPECT_EQ(model->mTriangles, 3u);
    EXPECT_EQ(model->mCenter, glm::vec3(10.5f, 0.5f, 0));
}

TEST_F(ModelLoaderTest, MaterialsBoundsAndMissingTexture) {
    writeDefaultTextures();
    dir.write("res/models/two.obj", kTwoObjects);
    dir.write("res/models/two.mtl", kTwoMaterials);
    auto model = ModelLoader::getModel("two.obj");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->mMeshes.size(), 2u);
    const Mesh& shiny = *model->mMeshes[0];
    const Mesh& bare = *model->mMeshes[1];

    EXPECT_EQ(shiny.mAmbient, glm::vec3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(shiny.mDiffuse, glm::vec3(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(shiny.mSpecular, glm::vec3(0.7f, 0.8f, 0.9f));
    EXPECT_EQ(shiny.mShininess, 32.0f);
    EXPECT_EQ(bare.mTriangles, 1u); // the line is skipped
    EXPECT_EQ(bare.mIndices.size(), 3u);

    // Bounds over both meshes.
    EXPECT_EQ(model->mMin, glm::vec3(-1, 0, -2));
    EXPECT_EQ(model->mMax, glm::vec3(3, 2, 2));
    EXPECT_EQ(model->mHalfExtents, glm::vec3(2, 1, 2));
    EXPECT_EQ(model->mCenter, glm::vec3(1, 1, 0));

    // The missing diffuse map falls back to the default texture, after the store's messages.
    EXPECT_EQ(console.err(), "Error: FreeImage: Could not load res/models/tex.png\n"
                             "Error: Texture: res/models/tex.png not loaded\n");
    EXPECT_EQ(console.out(), std::string("Importing model res/models/two.obj\n"
                                         "Processing model res/models/two.obj\n") +
                                 kDefaultsOut);
    const GLuint defaultDiffuse = Texture::loadTexture("res/textures/default_diffuse.png");
    EXPECT_NE(defaultDiffuse, 0u);
    for (const Mesh* mesh : {&shiny, &bare}) {
        EXPECT_EQ(mesh->mTextures.size(), 3u);
        EXPECT_EQ(mesh->mTextures.at("texDiffuse"), defaultDiffuse);
        EXPECT_EQ(mesh->mTextures.at("texSpecular"),
                  Texture::loadTexture("res/textures/default_specular.png"));
        EXPECT_EQ(mesh->mTextures.at("texNormal"),
                  Texture::loadTexture("res/textures/default_normal.png"));
    }
}

TEST_F(ModelLoaderTest, MaterialTextureIsFoundBesideTheModel) {
    writeDefaultTextures();
    writePng(dir.path() / "res/models/tex.png");
    dir.write("res/models/two.obj", kTwoObjects);
    dir.write("res/models/two.mtl", kTwoMaterials);
    auto model = ModelLoader::getModel("two.obj");
    ASSERT_NE(model, nullptr);
    const GLuint own = Texture::loadTexture("res/models/tex.png");
    EXPECT_NE(own, 0u);
    EXPECT_EQ(model->mMeshes[0]->mTextures.at("texDiffuse"), own);
    EXPECT_NE(model->mMeshes[1]->mTextures.at("texDiffuse"), own);
    EXPECT_EQ(console.err(), "");
}

// A model whose texture declares 100,000 pixels square draws with the default texture; the image
// is refused from its header, so the load costs no memory to speak of.
TEST_F(ModelLoaderTest, ATextureTooLargeToDecodeFallsBackToTheDefault) {
    writeDefaultTextures();
    std::filesystem::create_directories(dir.path() / "res/models");
    for (const char* name : {"bomb100k.obj", "bomb100k.mtl", "bomb_truncated_100000.png"}) {
        std::filesystem::copy_file(sourceDir() / "tests/fixtures/hostile" / name,
                                   dir.path() / "res/models" / name);
    }
    auto model = ModelLoader::getModel("bomb100k.obj");
    ASSERT_NE(model, nullptr);
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    const std::string path = "res/models/bomb_truncated_100000.png";
    EXPECT_EQ(console.err(), "Error: FreeImage: Could not load " + path +
                                 ": 100000 x 100000 pixels is more than the " +
                                 std::to_string(side) + " a side this driver takes\n" +
                                 "Error: Texture: " + path + " not loaded\n");
    EXPECT_EQ(model->mMeshes.at(0)->mTextures.at("texDiffuse"),
              Texture::loadTexture("res/textures/default_diffuse.png"));
}

TEST_F(ModelLoaderTest, MissingDefaultTexturesLeaveNoTexture) {
    dir.write("res/models/tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    auto model = ModelLoader::getModel("tri.obj");
    ASSERT_NE(model, nullptr);
    for (const auto& [sampler, texture] : model->mMeshes[0]->mTextures) {
        EXPECT_EQ(texture, 0u) << sampler;
    }
    EXPECT_EQ(console.err(), "Error: FreeImage: Could not load res/textures/default_diffuse.png\n"
                             "Error: Texture: res/textures/default_diffuse.png not loaded\n"
                             "Error: FreeImage: Could not load res/textures/default_specular.png\n"
                             "Error: Texture: res/textures/default_specular.png not loaded\n"
                             "Error: FreeImage: Could not load res/textures/default_normal.png\n"
                             "Error: Texture: res/textures/default_normal.png not loaded\n");
}

TEST_F(ModelLoaderTest, MaterialWithoutColoursOrShininessIsBlackWithDefaultShininess) {
    writeDefaultTextures();
    // This format's material carries a diffuse colour only.
    dir.write("res/models/tri.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    auto model = ModelLoader::getModel("tri.off");
    ASSERT_NE(model, nullptr);
    const Mesh& mesh = *model->mMeshes[0];
    EXPECT_EQ(mesh.mAmbient, glm::vec3(0));
    EXPECT_EQ(mesh.mSpecular, glm::vec3(0));
    EXPECT_EQ(mesh.mShininess, 8.0f);
}

TEST_F(ModelLoaderTest, VertexConversion) {
    writeDefaultTextures();
    // A tilted normal: the tangent is made orthogonal to it, the bitangent is tangent x normal.
    dir.write("res/models/tilted.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                       "vt 0.25 0.1\nvt 1 0.1\nvt 0.25 1\n"
                                       "vn 1 0 1\n"
                                       "f 1/1/1 2/2/1 3/3/1\n");
    dir.write("res/models/nouv.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
    dir.write("res/models/bare.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");

    auto tilted = ModelLoader::getModel("tilted.obj");
    ASSERT_NE(tilted, nullptr);
    const Vertex& first = tilted->mMeshes[0]->mVertices[0];
    EXPECT_NEAR(first.texCoords.x, 0.25f, 1e-6f);
    EXPECT_NEAR(first.texCoords.y, 0.9f, 1e-6f); // flipped
    EXPECT_EQ(first.normal, glm::vec3(1, 0, 1)); // as the file gives it
    for (const Vertex& vertex : tilted->mMeshes[0]->mVertices) {
        EXPECT_NEAR(glm::dot(vertex.tangent, vertex.normal), 0.0f, 1e-5f);
        EXPECT_GT(glm::length(vertex.tangent), 0.1f);
        const glm::vec3 expected = glm::cross(vertex.tangent, vertex.normal);
        EXPECT_NEAR(glm::length(vertex.bitangent - expected), 0.0f, 1e-6f);
    }

    auto nouv = ModelLoader::getModel("nouv.obj");
    ASSERT_NE(nouv, nullptr);
    for (const Vertex& vertex : nouv->mMeshes[0]->mVertices) {
        EXPECT_EQ(vertex.texCoords, glm::vec2(0));
        EXPECT_EQ(vertex.normal, glm::vec3(0, 0, 1));
        EXPECT_EQ(vertex.tangent, glm::vec3(0));
        EXPECT_EQ(vertex.bitangent, glm::vec3(0));
    }

    // Without normals in the file each vertex gets its triangles' normal, so the model is lit
    // instead of black; shared vertices of one plane keep the plane's, a degenerate triangle none.
    auto bare = ModelLoader::getModel("bare.obj");
    ASSERT_NE(bare, nullptr);
    for (const Vertex& vertex : bare->mMeshes[0]->mVertices) {
        EXPECT_EQ(vertex.normal, glm::vec3(0, 0, 1));
        EXPECT_EQ(vertex.tangent, glm::vec3(0));
    }
    // A normal of no number in the file is taken as none: it would darken the whole picture.
    dir.write("res/models/nannormal.obj",
              "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn nan nan nan\nf 1//1 2//1 3//1\n");
    auto nanNormal = ModelLoader::getModel("nannormal.obj");
    ASSERT_NE(nanNormal, nullptr);
    for (const Vertex& vertex : nanNormal->mMeshes[0]->mVertices) {
        EXPECT_EQ(vertex.normal, glm::vec3(0));
    }
    dir.write("res/models/quad.off", "OFF\n5 3 0\n0 0 0\n2 0 0\n2 0 -2\n0 0 -2\n5 5 5\n"
                                     "3 0 1 2\n3 0 2 3\n3 4 4 4\n");
    auto quad = ModelLoader::getModel("quad.off");
    ASSERT_NE(quad, nullptr);
    const std::vector<Vertex>& quadVertices = quad->mMeshes[0]->mVertices;
    std::size_t lit = 0;
    for (const Vertex& vertex : quadVertices) {
        if (vertex.position == glm::vec3(5)) {
            EXPECT_EQ(vertex.normal, glm::vec3(0)) << "a point has no direction";
        } else {
            EXPECT_NEAR(glm::length(vertex.normal - glm::vec3(0, 1, 0)), 0.0f, 1e-6f);
            ++lit;
        }
    }
    EXPECT_GE(lit, 4u);
}

// Models and textures cached under one window must not be handed out under the next: their GL
// objects went with the first window's context.
TEST_F(ModelLoaderTest, CachesAreEmptiedWhenTheirWindowCloses) {
    writeDefaultTextures();
    dir.write("res/models/tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    Config::system.width = 64;
    Config::system.height = 64;
    Config::system.vsync = false;
    std::shared_ptr<Model> kept;
    {
        Display first;
        kept = ModelLoader::getModel("tri.obj");
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(Texture::instance().mTextures.empty());
    }
    EXPECT_TRUE(ModelLoader::instance().mModels.empty());
    EXPECT_TRUE(Texture::instance().mTextures.empty());

    Display second;
    // The display's own programs are not in this folder; their errors are not this test's.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Names of the closed context may be reused by this one: the kept mesh must not delete them.
    kept.reset();
    console.clear();
    auto fresh = ModelLoader::getModel("tri.obj");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(console.out(), std::string("Importing model res/models/tri.obj\n"
                                         "Processing model res/models/tri.obj\n") +
                                 kDefaultsOut);
    const std::shared_ptr<Mesh>& mesh = fresh->mMeshes.front();
    EXPECT_TRUE(glIsVertexArray(mesh->mVAO));
    EXPECT_TRUE(glIsBuffer(mesh->mVBO));
    for (const auto& [sampler, texture] : mesh->mTextures) {
        EXPECT_TRUE(glIsTexture(texture)) << sampler;
    }
    mesh->drawGeometry(nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The import library's PLY reader loops for ever on some damaged headers: such files are refused,
// whatever their name, instead of stopping the game at a level load.
TEST_F(ModelLoaderTest, PlyFilesAreNotReadWhateverTheirName) {
    const std::string stalling = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                 "property float y\nproperty float z\nelement face 1\n"
                                 "property list ucbOFF\n4 1 0\n0 0 0\n1 0 0\n";
    for (const char* name : {"broken.ply", "broken.model"}) {
        SCOPED_TRACE(name);
        dir.write(std::string("res/models/") + name, stalling);
        console.clear();
        EXPECT_EQ(ModelLoader::getModel(name), nullptr);
        EXPECT_NE(console.err().find(std::string("Error: Assimp (res/models/") + name + "): "),
                  std::string::npos)
            << console.err();
    }
}

// Faces that point past the vertices make later import steps abort the process; the data is
// checked first and the import fails instead.
TEST_F(ModelLoaderTest, IndicesPastTheVerticesFailTheImport) {
    dir.write("res/models/bad.off", "OFF\n4 1 0\n0 1 0\n4 0 1 2 3\n");
    EXPECT_EQ(ModelLoader::getModel("bad.off"), nullptr);
    EXPECT_EQ(console.err().rfind("Error: Assimp (res/models/bad.off): ", 0), 0u) << console.err();
}

// An OFF file declares its counts first and the import library allocates them before it reads
// a vertex: 25 bytes could ask for 45 GB. Counts the file's size cannot hold are refused, for a
// file the library would read as OFF by its name or by its first bytes; a sound file still loads.
TEST_F(ModelLoaderTest, OffCountsBeyondTheFileSizeAreRefused) {
    writeDefaultTextures();
    struct Case {
        const char* name;
        std::string content;
        std::string error; // empty: the model loads
    };
    const std::string huge = "OFF\n3750000000 1 0\n0 0 0\n3 0 0 0\n";
    const Case cases[] = {
        {"huge.off", huge,
         "The file declares 3750000000 vertices and 1 faces, more than its 33 bytes can hold"},
        {"huge.model", huge,
         "The file declares 3750000000 vertices and 1 faces, more than its 33 bytes can hold"},
        {"faces.off", "OFF\n3 4000000000 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         "The file declares 3 vertices and 4000000000 faces, more than its 45 bytes can hold"},
        {"prefixed.off", "STCnOFF 3\n99999999999999999999999 1 0\n0 0 0\n",
         "The file declares 18446744073709551615 vertices and 1 faces, more than its 44 bytes "
         "can hold"},
        {"headerless.off", "# a comment\n2000000000 1 0\n0 0 0\n",
         "The file declares 2000000000 vertices and 1 faces, more than its 33 bytes can hold"},
        {"tri.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(std::string("res/models/") + c.name, c.content);
        console.clear();
        const std::shared_ptr<Model> model = ModelLoader::getModel(c.name);
        if (c.error.empty()) {
            EXPECT_NE(model, nullptr) << console.err();
            continue;
        }
        EXPECT_EQ(model, nullptr);
        EXPECT_EQ(console.err(),
                  "Error: Assimp (res/models/" + std::string(c.name) + "): " + c.error + "\n");
    }
}

// The import library's material reader crashes on a texture given before the first material;
// such statements are left out and the model loads with the materials that follow them.
TEST_F(ModelLoaderTest, MaterialLibraryStatementsBeforeTheFirstMaterialAreLeftOut) {
    writeDefaultTextures();
    dir.write("res/models/early.obj",
              "mtllib early.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n");
    dir.write("res/models/early.mtl", "map_Kd missing.png\nKd 0 1 0\n\nnewmtl red\nKd 1 0 0\n");
    std::shared_ptr<Model> model = ModelLoader::getModel("early.obj");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->mMeshes.front()->mDiffuse, glm::vec3(1, 0, 0));
    EXPECT_EQ(console.err(), "");
}

// The material library an OBJ names is filtered whatever its name, the model itself included:
// statements before its first material crashed the import when the name did not end in ".mtl".
TEST_F(ModelLoaderTest, MaterialLibrariesOfAnyNameAreFiltered) {
    writeDefaultTextures();
    struct Case {
        const char* model;
        const char* content;
        const char* library; // null: none of its own
        const char* libraryContent;
        const char* err; // empty: the model loads
    };
    const Case cases[] = {
        {"selfmtl.obj", "mtllib selfmtl.obj\nmap_Kd x.png\n", nullptr, nullptr,
         "Error: Assimp (res/models/selfmtl.obj): Validation failed: aiScene::mNumMeshes is 0. At "
         "least one mesh must be there\n"},
        {"libtxt.obj", "mtllib lib.txt\nv 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n", "lib.txt",
         "map_Kd x.png\nnewmtl m\n", ""},
        {"self2.obj", "mtllib self2.obj\nmap_Kd x.png\nv 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n",
         nullptr, nullptr, ""},
        {"sub.obj", "mtllib lib/inner\nKd 1 0 0\nv 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n", "lib/inner",
         "Ka 0 0 0\nmap_bump n.png\nnewmtl m\nKd 0 1 0\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        dir.write(std::string("res/models/") + c.model, c.content);
        if (c.library != nullptr) {
            dir.write(std::string("res/models/") + c.library, c.libraryContent);
        }
        console.clear();
        const std::shared_ptr<Model> model = ModelLoader::getModel(c.model);
        EXPECT_EQ(model != nullptr, std::string(c.err).empty());
        EXPECT_EQ(console.err(), c.err);
    }
}

namespace {

// One triangle (36 bytes of positions) in a glTF file; the parts in braces can be added to.
std::string triangleGltf(const std::string& buffer, const std::string& view = "",
                         const std::string& accessor = "") {
    return R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
"meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
"accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
               "min": [0, 0, 0], "max": [1, 1, 0])" +
           accessor + R"(}],
"bufferViews": [{"buffer": 0, "byteLength": 36)" +
           view + R"(}],
"buffers": [)" +
           buffer + "]}";
}

std::string trianglePositions() {
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    return std::string(reinterpret_cast<const char*>(positions), sizeof(positions));
}

std::string le32(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    }
    return bytes;
}

// A binary glTF container of `json` and a binary chunk of `body`.
std::string glb(std::string json, const std::string& body) {
    json.append((4 - json.size() % 4) % 4, ' ');
    const std::string chunks = le32(static_cast<std::uint32_t>(json.size())) + "JSON" + json +
                               le32(static_cast<std::uint32_t>(body.size())) +
                               std::string("BIN\0", 4) + body;
    return "glTF" + le32(2) + le32(static_cast<std::uint32_t>(12 + chunks.size())) + chunks;
}

const char* kTriangleData = R"({"byteLength": 36, "uri":
"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"})";

} // namespace

// The import library trusts the lengths a glTF file declares and reads past its buffers (an
// accessor longer than its buffer read beyond it); the lengths are checked before the import.
TEST_F(ModelLoaderTest, GltfLengthsAreCheckedBeforeTheImport) {
    writeDefaultTextures();
    dir.write("res/models/tri.bin", trianglePositions());
    const std::string file = R"({"byteLength": 36, "uri": "tri.bin"})";
    std::string overread = kNestedGltf;
    const std::string last = R"("byteOffset": 72, "componentType": 5126, "count": 3)";
    overread.replace(overread.find(last), last.size(),
                     R"("byteOffset": 72, "componentType": 5126, "count": 4)");
    struct Case {
        const char* name;
        std::string content;
        std::string error; // empty: the model loads
    };
    const std::string triangleJson = triangleGltf(R"({"byteLength": 36})");
    const Case cases[] = {
        {"overread.gltf", overread,
         "Accessor 2 reaches byte 120 of buffer view 0, which holds 108 bytes"},
        {"data.gltf", triangleGltf(kTriangleData), ""},
        {"file.gltf", triangleGltf(file), ""},
        {"short-data.gltf", triangleGltf(std::string(kTriangleData).replace(15, 2, "48")),
         "Buffer 0 declares 48 bytes and holds 36"},
        {"short-file.gltf", triangleGltf(R"({"byteLength": 48, "uri": "tri.bin"})"),
         "Buffer 0 declares 48 bytes and holds 36"},
        {"missing-file.gltf", triangleGltf(R"({"byteLength": 36, "uri": "none.bin"})"),
         "Buffer 0: Could not open res/models/none.bin"},
        {"outside.gltf", triangleGltf(R"({"byteLength": 36, "uri": "../models/tri.bin"})"),
         "Buffer 0 names a file outside the model's folder: ../models/tri.bin"},
        {"absolute.gltf", triangleGltf(R"({"byteLength": 36, "uri": "/dev/zero"})"),
         "Buffer 0 names a file outside the model's folder: /dev/zero"},
        {"view.gltf", triangleGltf(file, R"(, "byteOffset": 4)"),
         "Buffer view 0 reaches byte 40 of buffer 0, which holds 36 bytes"},
        {"stride.gltf", triangleGltf(file, R"(, "byteStride": 16)"),
         "Accessor 0 reaches byte 44 of buffer view 0, which holds 36 bytes"},
        {"offset.gltf", triangleGltf(file, "", R"(, "byteOffset": 4)"),
         "Accessor 0 reaches byte 40 of buffer view 0, which holds 36 bytes"},
        // 357913942 elements of 12 bytes: past 2^32, where a 32-bit product would wrap to 8.
        {"count.gltf",
         triangleGltf(file).replace(triangleGltf(file).find("\"count\": 3"), 10,
                                    "\"count\": 357913942"),
         "Accessor 0 reaches byte 4294967304 of buffer view 0, which holds 36 bytes"},
        {"real.gltf", triangleGltf(file, "", R"(, "byteOffset": 0.5)"),
         "Accessor 0: \"byteOffset\" is not a whole number of 0 or more"},
        {"negative.gltf", triangleGltf(file, R"(, "byteOffset": -12)"),
         "Buffer view 0: \"byteOffset\" is not a whole number of 0 or more"},
        // The import library reads the first of two equal keys.
        {"twice.gltf", triangleGltf(file, R"(, "byteLength": 9999)"),
         "The file is not a glTF document that can be checked"},
        {"sparse.gltf", triangleGltf(file, "", R"(, "sparse": {"count": 1})"),
         "Accessor 0 is sparse, which the game does not read"},
        {"ok.glb", glb(triangleJson, trianglePositions()), ""},
        {"short.glb", glb(triangleJson, trianglePositions().substr(0, 24)),
         "Buffer 0 declares 36 bytes and holds 24"},
        {"cut.glb", glb(triangleJson, trianglePositions()).substr(0, 60),
         "The binary glTF file's JSON chunk runs past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(std::string("res/models/") + c.name, c.content);
        console.clear();
        const std::shared_ptr<Model> model = ModelLoader::getModel(c.name);
        if (c.error.empty()) {
            ASSERT_NE(model, nullptr) << console.err();
            EXPECT_EQ(model->mTriangles, 1u);
            EXPECT_EQ(model->mMax, glm::vec3(1, 1, 0));
            continue;
        }
        EXPECT_EQ(model, nullptr);
        EXPECT_EQ(console.out(), "Importing model res/models/" + std::string(c.name) + "\n");
        EXPECT_EQ(console.err(),
                  "Error: Assimp (res/models/" + std::string(c.name) + "): " + c.error + "\n");
    }
}

// Only the kinds of model file the game checks or has tried hard to break are read; a file
// named as another kind is refused, whatever it holds.
TEST_F(ModelLoaderTest, ModelsOfOtherKindsAreRefused) {
    writeDefaultTextures();
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    for (const char* name : {"tri.fbx", "tri.dae", "tri.3DS", "tri.x"}) {
        SCOPED_TRACE(name);
        dir.write(std::string("res/models/") + name, triangle);
        console.clear();
        EXPECT_EQ(ModelLoader::getModel(name), nullptr);
        EXPECT_EQ(console.err(), "Error: Assimp (res/models/" + std::string(name) +
                                     "): Models of this kind are not read (the game reads OBJ, "
                                     "OFF, STL and glTF 2 files)\n");
    }
    // A name no reader claims is read by its content, as before.
    dir.write("res/models/tri.model", triangle);
    EXPECT_NE(ModelLoader::getModel("tri.model"), nullptr) << console.err();
}
