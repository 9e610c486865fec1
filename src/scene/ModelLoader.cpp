#include "scene/ModelLoader.h"

#include "config/Config.h"
#include "config/SetPaths.h"
#include "gl/ContextCaches.h"
#include "scene/GltfCheck.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelFileSystem.h"
#include "scene/ModelFormat.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cmath>

namespace {

glm::vec3 toVec3(const aiVector3D& v) {
    return {v.x, v.y, v.z};
}

// A colour the material lacks is black.
glm::vec3 materialColor(const aiMaterial* material, const char* key, unsigned type,
                        unsigned index) {
    aiColor4D color(0.0f, 0.0f, 0.0f, 1.0f);
    if (material == nullptr ||
        aiGetMaterialColor(material, key, type, index, &color) != AI_SUCCESS) {
        return glm::vec3(0.0f);
    }
    return {color.r, color.g, color.b};
}

float materialShininess(const aiMaterial* material) {
    // Without a value the material gets the shininess a new mesh starts with.
    float shininess = 32.0f;
    unsigned count = 1;
    if (material != nullptr) {
        float value = 0.0f;
        if (aiGetMaterialFloatArray(material, AI_MATKEY_SHININESS, &value, &count) == AI_SUCCESS &&
            count == 1) {
            shininess = value;
        }
    }
    return shininess * 0.25f;
}

} // namespace

ModelLoader::ModelLoader() {
    ContextCaches::add(this, [this] { mModels.clear(); });
}

ModelLoader::~ModelLoader() {
    ContextCaches::remove(this);
}

ModelLoader& ModelLoader::instance() {
    static ModelLoader loader;
    return loader;
}

namespace {

// No model comes near this far from its origin; the collision tests crash on a moving hull a
// few orders of magnitude larger, and on one with a corner at no finite place.
constexpr float kMaxCoordinate = 1e6f;

// Empty when every vertex of `scene` lies at a finite position within `kMaxCoordinate` of the
// origin on each axis; else what is wrong with the first that does not.
std::string vertexProblem(const aiScene& scene) {
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        if (mesh == nullptr || mesh->mVertices == nullptr) {
            continue;
        }
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiVector3D& p = mesh->mVertices[v];
            const std::string where =
                "Vertex " + std::to_string(v) + " of mesh " + std::to_string(m);
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                return where + " is not at a finite position";
            }
            if (std::fabs(p.x) > kMaxCoordinate || std::fabs(p.y) > kMaxCoordinate ||
                std::fabs(p.z) > kMaxCoordinate) {
                return where + " lies more than 1000000 from the model's origin";
            }
        }
    }
    return {};
}

} // namespace

std::shared_ptr<Model> ModelLoader::getModel(const std::string& name, ConsoleSink& console) {
    ModelLoader& loader = instance();
    // A set's model may share its name with a shipped one: the file decides, not the name.
    const std::string path = SetPaths::modelFile(name);
    const std::string& key = SetPaths::active() ? path : name;
    const auto cached = loader.mModels.find(key);
    if (cached != loader.mModels.end()) {
        return cached->second;
    }
    if (path.empty()) {
        console.errorOnce("Assimp (" + name + "): The model is outside its set");
        return nullptr;
    }
    std::shared_ptr<Model> model = loader.loadModel(path, console);
    if (model) {
        loader.mModels[key] = model;
    }
    return model;
}

void ModelLoader::clear() {
    instance().mModels.clear();
}

std::shared_ptr<Model> ModelLoader::loadModel(const std::string& path, ConsoleSink& console) {
    const std::size_t slash = path.find_last_of('/');
    mDirectory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    console.print("Importing model " + path);

    std::string problem;
    if (!ModelFileSystem::mayImport(path, problem)) {
        console.errorOnce("Assimp (" + path + "): " + problem);
        return nullptr;
    }
    // The importer owns the scene and frees it when it goes out of scope.
    Assimp::Importer importer;
    auto* files = new ModelFileSystem;
    importer.SetIOHandler(files);
    // Only the one reader that reads the file stays: what it opens is then known, and readers
    // the game does not trust (the PLY reader loops for ever on a damaged header) never run.
    const ModelFormat::Kind kind = ModelFormat::keepReader(importer, path, problem);
    if (!problem.empty() || (kind == ModelFormat::Kind::Gltf && !GltfCheck::check(path, problem))) {
        console.errorOnce("Assimp (" + path + "): " + problem);
        return nullptr;
    }
    files->setObjModel(kind == ModelFormat::Kind::Obj);
    // The data is validated before the other steps run: they abort the process on indices that
    // point past the vertices, which a damaged file can hold.
    const aiScene* scene = importer.ReadFile(
        path, aiProcess_ValidateDataStructure | aiProcess_Triangulate | aiProcess_FlipUVs |
                  aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace);
    if (scene == nullptr || scene->mRootNode == nullptr ||
        scene->mFlags == AI_SCENE_FLAGS_INCOMPLETE) {
        console.errorOnce("Assimp (" + path + "): " + importer.GetErrorString());
        return nullptr;
    }
    problem = vertexProblem(*scene);
    if (!problem.empty()) {
        console.errorOnce("Assimp (" + path + "): " + problem);
        return nullptr;
    }
    console.print("Processing model " + path);
    std::vector<std::shared_ptr<Mesh>> meshes;
    processNode(*scene->mRootNode, *scene, meshes, console);
    if (meshes.empty()) {
        console.errorOnce("Assimp (" + path + "): The model has no mesh with triangles");
        return nullptr;
    }
    return std::make_shared<Model>(std::move(meshes));
}

void ModelLoader::processNode(const aiNode& node, const aiScene& scene,
                              std::vector<std::shared_ptr<Mesh>>& meshes, ConsoleSink& console) {
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        const unsigned index = node.mMeshes[i];
        if (index >= scene.mNumMeshes || scene.mMeshes[index] == nullptr) {
            continue;
        }
        if (std::shared_ptr<Mesh> mesh = processMesh(*scene.mMeshes[index], scene, console)) {
            meshes.push_back(std::move(mesh));
        }
    }
    for (unsigned i = 0; i < node.mNumChildren; ++i) {
        if (node.mChildren[i] != nullptr) {
            processNode(*node.mChildren[i], scene, meshes, console);
        }
    }
}

std::shared_ptr<Mesh> ModelLoader::processMesh(const aiMesh& mesh, const aiScene& scene,
                                               ConsoleSink& console) {
    if (mesh.mNumVertices == 0 || mesh.mVertices == nullptr) {
        return nullptr;
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(static_cast<std::size_t>(mesh.mNumFaces) * 3);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        // Points and lines survive triangulation; they are no triangles to draw.
        if (face.mNumIndices != 3) {
            continue;
        }
        // Indices past the vertices are refused by the importer's validation; checked anyway,
        // since they index the vertex buffer.
        if (face.mIndices[0] >= mesh.mNumVertices || face.mIndices[1] >= mesh.mNumVertices ||
            face.mIndices[2] >= mesh.mNumVertices) {
            continue;
        }
        indices.insert(indices.end(), face.mIndices, face.mIndices + 3);
    }
    if (indices.empty()) {
        return nullptr;
    }

    std::vector<Vertex> vertices(mesh.mNumVertices);
    for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
        Vertex& vertex = vertices[i];
        vertex.position = toVec3(mesh.mVertices[i]);
        // What the file lacks stays zero: no texture coordinates, no tangents. The importer makes
        // the normals a file lacks (OFF, an OBJ without "vn"); a normal of no number in a file is
        // no direction, since its light would spoil the whole picture.
        const glm::vec3 given =
            mesh.mNormals != nullptr ? toVec3(mesh.mNormals[i]) : glm::vec3(0.0f);
        vertex.normal = std::isfinite(given.x) && std::isfinite(given.y) && std::isfinite(given.z)
                            ? given
                            : glm::vec3(0.0f);
        vertex.texCoords = mesh.mTextureCoords[0] != nullptr
                               ? glm::vec2(mesh.mTextureCoords[0][i].x, mesh.mTextureCoords[0][i].y)
                               : glm::vec2(0.0f);
        const glm::vec3 tangent =
            mesh.mTangents != nullptr ? toVec3(mesh.mTangents[i]) : glm::vec3(0.0f);
        // Files may give normals that are not unit length, so project by the normal's square
        // length; the tangent itself stays unnormalised.
        const glm::vec3& normal = vertex.normal;
        const float normalLength2 = glm::dot(normal, normal);
        vertex.tangent = normalLength2 > 0.0f
                             ? tangent - (glm::dot(tangent, normal) / normalLength2) * normal
                             : tangent;
        vertex.bitangent = glm::cross(vertex.tangent, normal);
    }

    const aiMaterial* material =
        mesh.mMaterialIndex < scene.mNumMaterials ? scene.mMaterials[mesh.mMaterialIndex] : nullptr;
    // Named by file: a mesh loaded without a context gets its textures when it is first drawn.
    std::vector<Mesh::TextureFile> textures;
    textures.push_back(materialTexture(material, aiTextureType_DIFFUSE, "texDiffuse",
                                       Config::paths.defaultDiffuse, true, console));
    textures.push_back(materialTexture(material, aiTextureType_SPECULAR, "texSpecular",
                                       Config::paths.defaultSpecular, false, console));
    // The OBJ format's bump map lands in the height slot.
    textures.push_back(materialTexture(material, aiTextureType_HEIGHT, "texNormal",
                                       Config::paths.defaultNormal, false, console));

    auto result =
        std::make_shared<Mesh>(std::move(vertices), std::move(indices),
                               std::map<std::string, GLuint>(), std::move(textures), console);
    result->mAmbient = materialColor(material, AI_MATKEY_COLOR_AMBIENT);
    result->mDiffuse = materialColor(material, AI_MATKEY_COLOR_DIFFUSE);
    result->mSpecular = materialColor(material, AI_MATKEY_COLOR_SPECULAR);
    result->mShininess = materialShininess(material);
    return result;
}

Mesh::TextureFile ModelLoader::materialTexture(const aiMaterial* material, aiTextureType type,
                                               const char* sampler, const std::string& defaultFile,
                                               bool colorMap, ConsoleSink& console) const {
    Mesh::TextureFile file;
    file.sampler = sampler;
    file.colorMap = colorMap;
    file.fallback = resourcePath(Config::paths.textures + defaultFile);
    if (material != nullptr && aiGetMaterialTextureCount(material, type) > 0) {
        aiString path;
        if (aiGetMaterialTexture(material, type, 0, &path) == AI_SUCCESS) {
            // A set's model may name only its set's textures or shipped ones; anything else
            // leaves the default texture.
            file.path = SetPaths::textureFile(mDirectory, path.C_Str());
            if (file.path.empty()) {
                console.errorOnce("Assimp (" + mDirectory + "): The texture " + path.C_Str() +
                                  " is outside its set");
            }
        }
    }
    return file;
}
