// Every model of the kit, imported the way the game imports it: bounds, closed outward-facing
// surfaces, counter-clockwise fronts, texture coordinates and a tangent frame that agrees with
// the one the game derives, and materials whose textures resolve on disk.

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/TempWorkdir.h"

namespace fs = std::filesystem;

namespace {

// One row of the table that drives both parameterized suites. Adding a model means adding a row,
// and EveryModelFileIsInTheTable fails until that is done.
struct ModelCase {
    const char* file;
    // Lowest and highest corner of the mesh in its own coordinates, rounded to about five
    // decimals. For curve_15.obj the numbers agree with an arc between radii 6 and 10 swept by 15
    // degrees: 6 * cos(15°) = 5.79555 is the smallest x, and -10 * sin(15°) = -2.58819 the
    // smallest z.
    glm::vec3 min;
    glm::vec3 max;
    // Selects the row for the ConvexPiece suite. Only goal.obj and goal_arch.obj are false, so
    // they get the general checks but not the plane test.
    bool convex;
};

// The documented size and origin of every piece (tools/assetgen/README.md).
const ModelCase kModels[] = {
    {"marble.obj", glm::vec3(-0.5f), glm::vec3(0.5f), true},
    {"platform_square.obj", {-5, -0.5f, -5}, {5, 0.5f, 5}, true},
    {"platform_4x4.obj", {-2, -0.5f, -2}, {2, 0.5f, 2}, true},
    {"platform_20x20.obj", {-10, -0.5f, -10}, {10, 0.5f, 10}, true},
    {"platform_grass_10x10.obj", {-5, -0.5f, -5}, {5, 0.5f, 5}, true},
    {"platform_grass_20x20.obj", {-10, -0.5f, -10}, {10, 0.5f, 10}, true},
    {"platform_metal_4x4.obj", {-2, -0.5f, -2}, {2, 0.5f, 2}, true},
    {"strip_wood_2x10.obj", {-1, -0.5f, -5}, {1, 0.5f, 5}, true},
    {"strip_wood_2x20.obj", {-1, -0.5f, -10}, {1, 0.5f, 10}, true},
    {"strip_stone_4x20.obj", {-2, -0.5f, -10}, {2, 0.5f, 10}, true},
    {"ramp_4x1x4.obj", {-2, -0.5f, -2}, {2, 1.5f, 2}, true},
    {"ramp_4x2x8.obj", {-2, -0.5f, -4}, {2, 2.5f, 4}, true},
    {"ramp_4x4x8.obj", {-2, -0.5f, -4}, {2, 4.5f, 4}, true},
    {"curve_15.obj", {5.79555f, -0.5f, -2.58819f}, {10, 0.5f, 0}, true},
    {"curve_banked_15.obj", {5.79555f, -0.5f, -2.58819f}, {10, 2.0f, 0}, true},
    {"wall_4x2.obj", {-2, -1, -0.25f}, {2, 1, 0.25f}, true},
    {"wall_10x2.obj", {-5, -1, -0.25f}, {5, 1, 0.25f}, true},
    {"pillar_1x4.obj", {-0.5f, -2, -0.5f}, {0.5f, 2, 0.5f}, true},
    {"pillar_2x8.obj", {-1, -4, -1}, {1, 4, 1}, true},
    {"rail_10.obj", {-0.1f, -0.1f, -5}, {0.1f, 0.1f, 5}, true},
    {"crate_1.obj", glm::vec3(-0.5f), glm::vec3(0.5f), true},
    {"jewel.obj", {-0.3f, -0.26f, -0.3f}, {0.3f, 0.26f, 0.3f}, true},
    {"goal.obj", {-1.57f, -0.1f, -1.57f}, {1.57f, 0.22f, 1.57f}, false},
    {"goal_arch.obj", {-1.75f, 0, -0.15f}, {1.75f, 3.5f, 0.15f}, false},
    {"impulse_pad.obj", {-1, -0.1f, -1}, {1, 0.1f, 1}, true},
    {"moving_platform_4x4.obj", {-2, -0.25f, -2}, {2, 0.25f, 2}, true},
    {"curve_beam_15.obj", {7.24444f, -0.5f, -2.19996f}, {8.5f, 0.5f, 0}, true},
    {"halfpipe_15.obj", {0, -4.5f, -5}, {1.16469f, -3.86370f, 5}, true},
    {"beam_1x10.obj", {-0.5f, -0.25f, -5}, {0.5f, 0.25f, 5}, true},
    {"beam_1x20.obj", {-0.5f, -0.25f, -10}, {0.5f, 0.25f, 10}, true},
    {"disc_8.obj", {-4, -0.25f, -4}, {4, 0.25f, 4}, true},
    {"bumper.obj", {-0.75f, -0.5f, -0.75f}, {0.75f, 0.5f, 0.75f}, true},
    {"gate_4x3.obj", {-2, -1.5f, -0.2f}, {2, 1.5f, 0.2f}, true},
    {"checkpoint_4x4.obj", {-2, -0.5f, -2}, {2, 0.5f, 2}, true},
    {"teleporter.obj", {-1.2f, -0.1f, -1.2f}, {1.2f, 0.1f, 1.2f}, true},
    {"switch.obj", {-0.6f, -0.15f, -0.6f}, {0.6f, 0.15f, 0.6f}, true},
    {"trapdoor_4x4.obj", {-2, -0.5f, -2}, {2, 0.5f, 2}, true},
    {"powerup_jump.obj", glm::vec3(-0.4f), glm::vec3(0.4f), true},
    {"powerup_speed.obj", glm::vec3(-0.4f), glm::vec3(0.4f), true},
    {"powerup_glide.obj", glm::vec3(-0.4f), glm::vec3(0.4f), true},
    {"powerup_time.obj", glm::vec3(-0.4f), glm::vec3(0.4f), true},
};

glm::vec3 vec(const aiVector3D& v) {
    return glm::vec3(v.x, v.y, v.z);
}

fs::path modelsDir() {
    return sourceDir() / "res" / "models";
}

// One imported model with its triangles gathered across meshes.
struct Imported {
    // Owns the scene: the aiScene and its meshes die with the importer, so pointers taken from
    // scene must not outlive this object.
    Assimp::Importer importer;
    const aiScene* scene = nullptr;
    // A flat list in which entries i, i + 1 and i + 2 form one triangle when i is a multiple of 3.
    // Shared vertices are repeated, and the positions are used as stored in the meshes, without
    // node transforms.
    std::vector<glm::vec3> triangles; // three positions per triangle

    // A failed import does not throw here. It leaves scene null and triangles empty, so every test
    // must assert one of the two before going on.
    explicit Imported(const fs::path& path) {
        // Triangulate splits larger polygons, which the grouping by three in triangles relies on.
        // FlipUVs turns v into 1 - v, and CalcTangentSpace derives tangents and bitangents from
        // the normals and texture coordinates.
        scene = importer.ReadFile(path.string(), aiProcess_Triangulate | aiProcess_FlipUVs |
                                                     aiProcess_CalcTangentSpace);
        if (scene == nullptr) {
            return;
        }
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            const aiMesh* mesh = scene->mMeshes[m];
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k) {
                    triangles.push_back(vec(mesh->mVertices[mesh->mFaces[f].mIndices[k]]));
                }
            }
        }
    }
};

// An empty fixture, needed only to carry the ModelCase parameter. Each TEST_P runs once per row
// and imports its model afresh, so no test depends on another having run.
class ModelKit : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelKit, ImportsAsTrianglesWithNormalsUvsAndTangents) {
    const ModelCase& c = GetParam();
    Imported model(modelsDir() / c.file);
    // Fatal, because everything below dereferences the scene. The importer's own message tells a
    // missing file from a malformed one.
    ASSERT_NE(model.scene, nullptr) << model.importer.GetErrorString();
    ASSERT_NE(model.scene->mRootNode, nullptr);
    EXPECT_NE(model.scene->mFlags, unsigned(AI_SCENE_FLAGS_INCOMPLETE));
    ASSERT_GT(model.scene->mNumMeshes, 0u);
    for (unsigned m = 0; m < model.scene->mNumMeshes; ++m) {
        const aiMesh* mesh = model.scene->mMeshes[m];
        // mPrimitiveTypes is a bit mask, so equality rejects a mesh that mixes triangles with
        // stray points or lines, where testing the single bit would accept it.
        EXPECT_EQ(mesh->mPrimitiveTypes, unsigned(aiPrimitiveType_TRIANGLE));
        EXPECT_TRUE(mesh->HasNormals());
        EXPECT_TRUE(mesh->HasTextureCoords(0));
        // Tangents can only be computed where both normals and texture coordinates exist, so a
        // failure here together with one of the two checks above usually has that single cause.
        EXPECT_TRUE(mesh->HasTangentsAndBitangents());
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            // The tests further down read three indices per face without checking, so this is the
            // rule they lean on.
            ASSERT_EQ(mesh->mFaces[f].mNumIndices, 3u);
        }
    }
}

TEST_P(ModelKit, BoundsMatchTheDocumentedSize) {
    const ModelCase& c = GetParam();
    Imported model(modelsDir() / c.file);
    ASSERT_FALSE(model.triangles.empty());
    // Starting from a real vertex matters for models that do not contain the origin. The highest
    // point of halfpipe_15.obj is at y = -3.86370, and a start at zero would report 0 instead.
    glm::vec3 lo = model.triangles[0], hi = model.triangles[0];
    for (const glm::vec3& p : model.triangles) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    for (int i = 0; i < 3; ++i) {
        // The tolerance of a millimetre per metre unit absorbs both the rounding in the table and
        // the decimals written in the OBJ file.
        EXPECT_NEAR(lo[i], c.min[i], 1e-3f) << "axis " << i;
        EXPECT_NEAR(hi[i], c.max[i], 1e-3f) << "axis " << i;
    }
}

// Every triangle is counter-clockwise seen from the side its normals point to, and the normals
// point out of the solid: the surface is closed (each edge is met once in each direction) and
// encloses a positive volume.
TEST_P(ModelKit, SurfaceIsClosedWithOutwardCounterClockwiseFaces) {
    const ModelCase& c = GetParam();
    Imported model(modelsDir() / c.file);
    ASSERT_NE(model.scene, nullptr);

    int badWinding = 0;
    for (unsigned m = 0; m < model.scene->mNumMeshes; ++m) {
        const aiMesh* mesh = model.scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const unsigned* idx = mesh->mFaces[f].mIndices;
            glm::vec3 a = vec(mesh->mVertices[idx[0]]), b = vec(mesh->mVertices[idx[1]]),
                      d = vec(mesh->mVertices[idx[2]]);
            // The cross product of two edges points towards the viewer who sees the corners
            // counter-clockwise. Its length is twice the area, which does not matter here because
            // only the sign of the dot product is used.
            glm::vec3 facet = glm::cross(b - a, d - a);
            for (int k = 0; k < 3; ++k) {
                // Smooth normals may lean away from the facet, so each corner only has to lie on
                // the same side. A triangle without area has a zero facet, gives 0 for each corner
                // and is counted three times.
                if (glm::dot(facet, vec(mesh->mNormals[idx[k]])) <= 0.0f) {
                    ++badWinding;
                }
            }
        }
    }
    EXPECT_EQ(badWinding, 0);

    // Weld corners by position to find matching edges.
    std::map<std::tuple<long, long, long>, int> ids;
    // Gives every distinct position a small number. Vertices split for different normals or
    // texture coordinates have separate indices in the mesh, and without welding their shared
    // edges would look open. Rounding to 1e-4 turns x = 0.5 into 5000, so tiny float differences
    // normally fall on the same key.
    auto id = [&](const glm::vec3& p) {
        auto key = std::make_tuple(std::lround(p.x * 1e4f), std::lround(p.y * 1e4f),
                                   std::lround(p.z * 1e4f));
        // emplace leaves an existing key alone and returns its entry. The first position gets 0,
        // the next new one 1, and a repeat of the first gets 0 again.
        return ids.emplace(key, int(ids.size())).first->second;
    };
    // Counts directed edges, so {1, 2} and {2, 1} are separate keys. Neighbouring triangles with
    // the same winding walk their common edge in opposite directions.
    std::map<std::pair<int, int>, int> edges;
    double volume = 0.0;
    for (std::size_t i = 0; i < model.triangles.size(); i += 3) {
        const glm::vec3 &a = model.triangles[i], &b = model.triangles[i + 1],
                        &d = model.triangles[i + 2];
        int ia = id(a), ib = id(b), id2 = id(d);
        ++edges[{ia, ib}];
        ++edges[{ib, id2}];
        ++edges[{id2, ia}];
        // Signed volume of the tetrahedron between the origin and the triangle. Over a closed
        // surface the parts outside the solid cancel, so the sum is the true volume wherever the
        // origin lies, and it turns negative if every face points inwards.
        volume += double(glm::dot(a, glm::cross(b, d))) / 6.0;
    }
    int open = 0;
    for (const auto& [edge, count] : edges) {
        auto reverse = edges.find({edge.second, edge.first});
        // Comparing counts rather than demanding exactly one lets separate solids touch along an
        // edge. Removing one triangle from a closed mesh leaves three neighbouring edges without a
        // partner, so open becomes 3.
        if (reverse == edges.end() || reverse->second != count) {
            ++open;
        }
    }
    EXPECT_EQ(open, 0) << "edges without a matching opposite edge";
    EXPECT_GT(volume, 0.0);
}

// The game takes the bitangent as tangent x normal. Where that disagrees with the direction in
// which the (flipped) v coordinate grows, normal maps would light bumps from the wrong side.
TEST_P(ModelKit, GameBitangentFollowsTheTextureCoordinates) {
    const ModelCase& c = GetParam();
    Imported model(modelsDir() / c.file);
    ASSERT_NE(model.scene, nullptr);
    int checked = 0, flipped = 0;
    for (unsigned m = 0; m < model.scene->mNumMeshes; ++m) {
        const aiMesh* mesh = model.scene->mMeshes[m];
        ASSERT_TRUE(mesh->HasTangentsAndBitangents());
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            glm::vec3 n = vec(mesh->mNormals[v]), t = vec(mesh->mTangents[v]),
                      b = vec(mesh->mBitangents[v]);
            // Removes the part of the tangent along the normal, so the two are perpendicular. With
            // n = (0, 1, 0), t = (1, 0.2, 0) becomes (1, 0, 0). This relies on n having unit
            // length.
            glm::vec3 tangent = t - glm::dot(t, n) * n;
            if (glm::length(tangent) < 1e-3f || glm::length(b) < 1e-3f) {
                continue; // degenerate corner (a pole), nothing to compare
            }
            ++checked;
            // Only the side is compared, not the exact angle. For tangent (1, 0, 0) and normal (0,
            // 1, 0) the cross product is (0, 0, 1), so the imported bitangent must have a positive
            // z. Swapping the operands would invert the result for every vertex.
            if (glm::dot(glm::cross(tangent, n), b) <= 0.0f) {
                ++flipped;
            }
        }
    }
    // Without this a model whose vertices were all skipped as degenerate would pass with nothing
    // compared.
    EXPECT_GT(checked, 0);
    EXPECT_EQ(flipped, 0);
}

// Each material names a diffuse, a specular and a bump (normal) map, found beside the model the
// way the game looks them up: the model's folder followed by the path Assimp reports.
TEST_P(ModelKit, MaterialTexturesResolveBesideTheModel) {
    const ModelCase& c = GetParam();
    Imported model(modelsDir() / c.file);
    ASSERT_NE(model.scene, nullptr);
    const std::string directory = (modelsDir() / c.file).string();
    // The + 1 keeps the slash, since the texture path is appended as plain text:
    // ".../models/marble.obj" becomes ".../models/".
    const std::string folder = directory.substr(0, directory.find_last_of('/') + 1);
    for (unsigned m = 0; m < model.scene->mNumMeshes; ++m) {
        const aiMaterial* material =
            model.scene->mMaterials[model.scene->mMeshes[m]->mMaterialIndex];
        for (aiTextureType type :
             {aiTextureType_DIFFUSE, aiTextureType_SPECULAR, aiTextureType_HEIGHT}) {
            ASSERT_GE(material->GetTextureCount(type), 1u) << "texture type " << int(type);
            aiString path;
            ASSERT_EQ(material->GetTexture(type, 0, &path), AI_SUCCESS);
            EXPECT_TRUE(fs::exists(folder + path.C_Str())) << folder + path.C_Str();
        }
        aiColor3D diffuse;
        float shininess = 0.0f;
        EXPECT_EQ(material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse), AI_SUCCESS);
        // Guards against a near-black diffuse colour: 0.2 in each channel sums to 0.6 and passes,
        // 0.1 sums to 0.3 and fails.
        EXPECT_GT(diffuse.r + diffuse.g + diffuse.b, 0.5f);
        EXPECT_EQ(material->Get(AI_MATKEY_SHININESS, shininess), AI_SUCCESS);
        EXPECT_GT(shininess, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Assets, ModelKit, ::testing::ValuesIn(kModels), [](const auto& info) {
    std::string name = info.param.file;
    // GoogleTest names may not contain a dot, so the extension is cut off and curve_15.obj runs as
    // curve_15. The stems must stay unique, because duplicate names are rejected.
    return name.substr(0, name.find('.'));
});

// A suite of its own, because the parameters are chosen per suite and this one takes only the rows
// marked convex.
class ConvexPiece : public ::testing::TestWithParam<ModelCase> {};

// A convex piece has every vertex on the inner side of every face's plane; the convex
// collision shape the game builds from its vertices then matches what is drawn.
TEST_P(ConvexPiece, HasNoVertexInFrontOfAFace) {
    const ModelCase& c = GetParam();
    Imported model(modelsDir() / c.file);
    ASSERT_FALSE(model.triangles.empty());
    int outside = 0;
    for (std::size_t i = 0; i < model.triangles.size(); i += 3) {
        glm::vec3 a = model.triangles[i];
        // Unit length makes the dot product below a distance in model units, so the tolerance
        // means the same for small and large triangles. The direction depends on the
        // counter-clockwise winding checked above; a reversed face would find the rest of the
        // solid in front of it.
        glm::vec3 n =
            glm::normalize(glm::cross(model.triangles[i + 1] - a, model.triangles[i + 2] - a));
        for (const glm::vec3& p : model.triangles) {
            // For the top of crate_1.obj, a.y is 0.5 and n is (0, 1, 0): a bottom corner gives -1
            // and passes, and the face's own corners give about 0, which the margin allows for.
            if (glm::dot(n, p - a) > 1e-4f) {
                ++outside;
            }
        }
    }
    EXPECT_EQ(outside, 0);
}

std::vector<ModelCase> convexModels() {
    std::vector<ModelCase> convex;
    for (const ModelCase& c : kModels) {
        if (c.convex) {
            convex.push_back(c);
        }
    }
    return convex;
}

INSTANTIATE_TEST_SUITE_P(Assets, ConvexPiece, ::testing::ValuesIn(convexModels()),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

// Covers the direction the suites cannot: a row without a file fails on import, but a file without
// a row would simply never be tested.
TEST(Models, EveryModelFileIsInTheTable) {
    std::vector<std::string> missing;
    for (const auto& entry : fs::directory_iterator(modelsDir())) {
        if (entry.path().extension() != ".obj") {
            continue;
        }
        bool found = false;
        for (const ModelCase& c : kModels) {
            found = found || entry.path().filename() == c.file;
        }
        if (!found) {
            missing.push_back(entry.path().filename().string());
        }
    }
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list. It names one missing file, not all of them.
    EXPECT_TRUE(missing.empty()) << missing.front();
}

TEST(Models, MarbleIsASmoothSphereOfRadiusHalf) {
    Imported model(modelsDir() / "marble.obj");
    ASSERT_NE(model.scene, nullptr);
    // Only mesh 0 is examined below, so a second mesh would go unnoticed without this.
    ASSERT_EQ(model.scene->mNumMeshes, 1u);
    const aiMesh* mesh = model.scene->mMeshes[0];
    float largest = 0.0f;
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
        glm::vec3 p = vec(mesh->mVertices[v]);
        largest = std::max(largest, glm::length(p));
        EXPECT_NEAR(glm::length(p), 0.5f, 1e-4f);
        // Smooth shading: the normal is the radial direction.
        EXPECT_GT(glm::dot(glm::normalize(p), vec(mesh->mNormals[v])), 0.999f);
    }
    // With no vertices the loop checks nothing and largest stays 0, which fails here.
    EXPECT_NEAR(largest, 0.5f, 1e-4f); // the player's sphere radius comes from this
}

// Large pieces repeat their textures at one repeat per two metres instead of stretching one.
TEST(Models, PlatformTexturesTileAtWorldScale) {
    Imported model(modelsDir() / "platform_20x20.obj");
    ASSERT_NE(model.scene, nullptr);
    // Started the wrong way round so the first accepted vertex sets both. If none is accepted, hi
    // - lo is hugely negative and the final check fails.
    float lo = 1e9f, hi = -1e9f;
    for (unsigned m = 0; m < model.scene->mNumMeshes; ++m) {
        const aiMesh* mesh = model.scene->mMeshes[m];
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            // Keeps the vertices of the upward-facing surface, so the texture layout of the sides
            // and underside cannot widen the range.
            if (mesh->mNormals[v].y > 0.9f) {
                lo = std::min(lo, mesh->mTextureCoords[0][v].x);
                hi = std::max(hi, mesh->mTextureCoords[0][v].x);
            }
        }
    }
    // The top is 20 units wide, and at one repeat per 2 units u must span 10. A single stretched
    // texture would span 1.
    EXPECT_NEAR(hi - lo, 10.0f, 1e-3f);
}

TEST(Models, DefaultPlatformCarriesTheMarbleAtItsStart) {
    // The default level puts the platform at (0, -1, 0) and the marble of radius 0.5 at the origin.
    Imported model(modelsDir() / "platform_square.obj");
    ASSERT_FALSE(model.triangles.empty());
    float top = -1e9f;
    for (const glm::vec3& p : model.triangles) {
        top = std::max(top, p.y);
    }
    // The top of the piece at 0.5, moved down by 1, lies at -0.5, exactly where the lowest point
    // of the marble is. The limit is tighter than in the bounds test, as a gap or overlap here
    // would show at the start.
    EXPECT_NEAR(top - 1.0f, -0.5f, 1e-5f);
}

} // namespace
