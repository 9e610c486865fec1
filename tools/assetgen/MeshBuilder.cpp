/*
 * Builds triangles from simple shapes and writes them as an OBJ and MTL pair. Boxes are made of
 * polygons, and polygons and patches both end in `triangle`, which appends to the group of the
 * material set last, so the material has to be chosen before the geometry. Nothing reaches the
 * disk until `write`, which merges equal positions, texture coordinates and normals by their
 * printed text and leaves the builder unchanged.
 */
#include "MeshBuilder.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

namespace {

// Fixed, locale-free number format keeps the files byte-identical between runs.
std::string number(float v) {
    // Also absorbs rounding noise: the float cosine of a quarter turn, about -4.4e-8, prints as 0
    // and so merges with true zeros.
    if (std::fabs(v) < 5e-7f) {
        v = 0.0f; // no "-0"
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", double(v));
    return text;
}

// Stores each distinct text once and returns its 1-based OBJ index.
class IndexTable {
  public:
    // A new text gets the table size plus one and is appended to `out` at once, so line order
    // matches index order. Known texts keep their index: A, B, A gives 1, 2, 1 and two lines.
    int index(const std::string& text, std::string& out, const char* prefix) {
        auto [it, inserted] = mIndices.emplace(text, int(mIndices.size()) + 1);
        if (inserted) {
            out += prefix;
            out += text;
            out += '\n';
        }
        return it->second;
    }

  private:
    std::map<std::string, int> mIndices;
};

} // namespace

// Returning to an earlier material extends its existing group. The reference is good only until
// another group is added, because the vector may reallocate.
MeshBuilder::Group& MeshBuilder::current() {
    for (Group& group : mGroups) {
        if (group.material == mMaterial) {
            return group;
        }
    }
    mGroups.push_back(Group{mMaterial, {}});
    return mGroups.back();
}

void MeshBuilder::material(const std::string& name) {
    mMaterial = name;
}

void MeshBuilder::triangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) {
    Group& group = current();
    group.vertices.push_back(a);
    group.vertices.push_back(b);
    group.vertices.push_back(c);
}

void MeshBuilder::polygon(const std::vector<glm::vec3>& points, float unitsPerUv,
                          glm::vec2 uvOffset) {
    // Newell's method gives the normal of the counter-clockwise polygon.
    glm::vec3 normal(0.0f);
    // Summing over the edges, unlike a single cross product, still works when the first three
    // corners are collinear. An outline without area sums to zero and cannot be normalised.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const glm::vec3& p = points[i];
        const glm::vec3& q = points[(i + 1) % points.size()];
        normal += glm::vec3((p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x),
                            (p.x - q.x) * (p.y + q.y));
    }
    normal = glm::normalize(normal);
    // "Up" on the face is +y for walls; floors and ceilings take -z / +z as up, so that seen from
    // the front u runs right and v runs up.
    glm::vec3 up(0.0f, 1.0f, 0.0f);
    // A normal close to +y or -y would leave almost nothing of the cross product below, hence the
    // other axis. For a floor, normal (0, 1, 0) with up (0, 0, -1) gives right (1, 0, 0).
    if (std::fabs(normal.y) > 0.9f) {
        up = normal.y > 0.0f ? glm::vec3(0.0f, 0.0f, -1.0f) : glm::vec3(0.0f, 0.0f, 1.0f);
    }
    glm::vec3 right = glm::normalize(glm::cross(up, normal));
    // Recomputed so that it lies in the face even when the face slopes.
    up = glm::cross(normal, right);
    // Projecting the position itself, not its offset from a corner, lets coplanar neighbours with
    // the same scale and offset continue one texture. At 2 units per repeat, x = 5 on a floor
    // gives u = 2.5.
    auto vertex = [&](const glm::vec3& p) {
        return MeshVertex{p, normal,
                          glm::vec2(glm::dot(p, right), glm::dot(p, up)) / unitsPerUv + uvOffset};
    };
    // A fan from the first corner, n points giving n - 2 triangles; it covers the outline
    // correctly only because the polygon is convex.
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        triangle(vertex(points[0]), vertex(points[i]), vertex(points[i + 1]));
    }
}

void MeshBuilder::surface(int segU, int segV,
                          const std::function<MeshVertex(float s, float t)>& at) {
    std::vector<MeshVertex> grid;
    // Both end edges are sampled, so 48 x 24 segments need 49 x 25 = 1225 vertices. On a closed
    // shape the seam therefore has two columns, each with its own texture coordinates. Both
    // segment counts must be at least 1.
    grid.reserve(std::size_t(segU + 1) * std::size_t(segV + 1));
    for (int j = 0; j <= segV; ++j) {
        for (int i = 0; i <= segU; ++i) {
            grid.push_back(at(float(i) / float(segU), float(j) / float(segV)));
        }
    }
    auto g = [&](int i, int j) -> const MeshVertex& {
        return grid[std::size_t(j * (segU + 1) + i)];
    };
    for (int j = 0; j < segV; ++j) {
        for (int i = 0; i < segU; ++i) {
            // Counter-clockwise from the lower left, so both halves split along a-c face the
            // front.
            const MeshVertex &a = g(i, j), &b = g(i + 1, j), &c = g(i + 1, j + 1), &d = g(i, j + 1);
            // Skip the zero-area halves of quads that touch a pole.
            if (glm::length(glm::cross(b.position - a.position, c.position - a.position)) > 1e-9f) {
                triangle(a, b, c);
            }
            if (glm::length(glm::cross(c.position - a.position, d.position - a.position)) > 1e-9f) {
                triangle(a, c, d);
            }
        }
    }
}

void MeshBuilder::box(glm::vec3 lo, glm::vec3 hi, const std::string& top, const std::string& sides,
                      const std::string& bottom, float unitsPerUv) {
    glm::vec3 p[8];
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the index choose the high x, y and z. Corner 6 is binary 110: low x,
        // high y, high z. The windings below rely on this numbering and on `lo` being below `hi`
        // on each axis.
        p[i] = glm::vec3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    }
    material(top);
    polygon({p[2], p[6], p[7], p[3]}, unitsPerUv);
    material(bottom);
    polygon({p[0], p[1], p[5], p[4]}, unitsPerUv);
    // Stays the current material after the call.
    material(sides);
    polygon({p[4], p[5], p[7], p[6]}, unitsPerUv); // +z
    polygon({p[1], p[0], p[2], p[3]}, unitsPerUv); // -z
    polygon({p[5], p[1], p[3], p[7]}, unitsPerUv); // +x
    polygon({p[0], p[4], p[6], p[2]}, unitsPerUv); // -x
}

bool MeshBuilder::write(const std::filesystem::path& objPath, const std::filesystem::path& mtlPath,
                        const std::vector<Material>& materials) const {
    std::string positions, uvs, normals, faces;
    // OBJ numbers positions, texture coordinates and normals independently, so each has its own
    // table, and a corner may share a position while differing in normal.
    IndexTable positionIndex, uvIndex, normalIndex;
    for (const Group& group : mGroups) {
        faces += "usemtl " + group.material + "\n";
        for (std::size_t i = 0; i < group.vertices.size(); i += 3) {
            faces += "f";
            for (std::size_t k = 0; k < 3; ++k) {
                const MeshVertex& v = group.vertices[i + k];
                int pi = positionIndex.index(number(v.position.x) + " " + number(v.position.y) +
                                                 " " + number(v.position.z),
                                             positions, "v ");
                int ti = uvIndex.index(number(v.uv.x) + " " + number(v.uv.y), uvs, "vt ");
                int ni = normalIndex.index(number(v.normal.x) + " " + number(v.normal.y) + " " +
                                               number(v.normal.z),
                                           normals, "vn ");
                faces +=
                    " " + std::to_string(pi) + "/" + std::to_string(ti) + "/" + std::to_string(ni);
            }
            faces += "\n";
        }
    }

    // Binary mode keeps line endings the same on every platform.
    std::ofstream obj(objPath, std::ios::binary);
    obj << "# Generated by assetgen\nmtllib " << mtlPath.filename().string() << "\n"
        << positions << uvs << normals << "o " << objPath.stem().string() << "\n"
        << faces;
    if (!obj) {
        return false;
    }

    std::ofstream mtl(mtlPath, std::ios::binary);
    mtl << "# Generated by assetgen\n";
    // Only materials that received triangles have a group, so unused library entries are left out
    // of the MTL.
    for (const Group& group : mGroups) {
        bool found = false;
        for (const Material& m : materials) {
            if (m.name != group.material) {
                continue;
            }
            found = true;
            auto colour = [](const glm::vec3& c) {
                return number(c.r) + " " + number(c.g) + " " + number(c.b);
            };
            std::string base = "../textures/" + m.texture;
            mtl << "\nnewmtl " << m.name << "\n"
                << "Ka " << colour(m.ambient) << "\n"
                << "Kd " << colour(m.diffuse) << "\n"
                << "Ks " << colour(m.specular) << "\n"
                << "Ns " << number(m.shininess) << "\n"
                << "d " << number(m.opacity) << "\n"
                << "illum 2\n"
                << "map_Kd " << base << "_diffuse.png\n"
                << "map_Ks " << base << "_specular.png\n"
                << "map_bump " << base << "_normal.png\n";
        }
        // The OBJ has already been written when a missing material is found here, so a false
        // result can leave files behind.
        if (!found) {
            return false;
        }
    }
    return bool(mtl);
}
