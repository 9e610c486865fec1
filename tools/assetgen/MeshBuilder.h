#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
};

// Material of a model, written to the model's MTL file. The textures are
// "../textures/<texture>_diffuse.png", "_specular.png" and "_normal.png", relative to the model.
struct Material {
    std::string name;
    std::string texture;
    glm::vec3 ambient{0.2f};
    glm::vec3 diffuse{1.0f};
    glm::vec3 specular{0.5f};
    float shininess = 64.0f; // MTL "Ns"; the game scales it by 0.25
    float opacity = 1.0f;    // MTL "d"
};

// Collects triangles grouped by material and writes them as a Wavefront OBJ with its MTL file.
// Every triangle is counter-clockwise seen from the side its normal points to (the front).
// Texture coordinates follow the usual OBJ orientation: seen from the front, u grows to the
// right and v grows upwards, which keeps the tangent frame the game derives right-handed.
class MeshBuilder {
  public:
    // Triangles added from now on use this material (which must be in the list given to write).
    void material(const std::string& name);

    void triangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c);

    // A flat convex polygon, points counter-clockwise seen from the front, with one face normal
    // and texture coordinates projected from model space, `unitsPerUv` model units per texture
    // repeat (so large pieces tile their texture).
    void polygon(const std::vector<glm::vec3>& points, float unitsPerUv = 2.0f,
                 glm::vec2 uvOffset = glm::vec2(0.0f));

    // A smooth patch of segU x segV quads; `at` maps (s, t) in [0, 1]^2 to a vertex, with s
    // growing to the right and t upwards seen from the front.
    void surface(int segU, int segV, const std::function<MeshVertex(float s, float t)>& at);

    // An axis-aligned box; top (+y), bottom (-y) and side faces may use different materials.
    void box(glm::vec3 min, glm::vec3 max, const std::string& top, const std::string& sides,
             const std::string& bottom, float unitsPerUv = 2.0f);

    // Writes the OBJ and its MTL file (named in the OBJ's "mtllib"); false when a file could not
    // be written or a material used is missing from `materials`.
    bool write(const std::filesystem::path& objPath, const std::filesystem::path& mtlPath,
               const std::vector<Material>& materials) const;

  private:
    struct Group {
        std::string material;
        std::vector<MeshVertex> vertices; // three per triangle
    };
    Group& current();

    std::vector<Group> mGroups;
    std::string mMaterial = "default";
};
