#include <cmath>
#include <string>
#include <vector>

#include "Generators.h"
#include "MeshBuilder.h"
#include "Output.h"

// The model kit. Sizes are in metres; every piece is a closed solid with outward normals.
// See README.md for the placement conventions of each file.

namespace {

constexpr float kPi = 3.14159265358979f;

std::vector<Material> materials() {
    auto make = [](const char* name, const char* texture, glm::vec3 diffuse, glm::vec3 specular,
                   float shininess, float opacity = 1.0f) {
        Material m;
        m.name = name;
        m.texture = texture;
        m.diffuse = diffuse;
        m.ambient = diffuse * 0.3f;
        m.specular = specular;
        m.shininess = shininess;
        m.opacity = opacity;
        return m;
    };
    return {
        make("tiles", "tiles", glm::vec3(1.0f), glm::vec3(0.6f), 96.0f),
        make("stone", "stone", glm::vec3(1.0f), glm::vec3(0.25f), 24.0f),
        make("grass", "grass", glm::vec3(1.0f), glm::vec3(0.1f), 8.0f),
        make("wood", "wood", glm::vec3(1.0f), glm::vec3(0.3f), 32.0f),
        make("metal", "metal", glm::vec3(1.0f), glm::vec3(0.9f), 160.0f),
        make("rail", "metal", glm::vec3(0.8f, 0.85f, 0.9f), glm::vec3(1.0f), 200.0f),
        make("gold", "metal", glm::vec3(1.0f, 0.78f, 0.3f), glm::vec3(1.0f, 0.85f, 0.5f), 200.0f),
        make("marble", "marble", glm::vec3(1.0f), glm::vec3(1.0f), 256.0f),
        make("jewel", "jewel", glm::vec3(1.0f), glm::vec3(1.0f), 512.0f, 0.8f),
        make("goal", "goal", glm::vec3(1.0f), glm::vec3(0.6f), 96.0f),
        make("impulse", "impulse", glm::vec3(1.0f), glm::vec3(0.5f), 64.0f),
        make("hazard", "hazard", glm::vec3(1.0f), glm::vec3(0.4f), 48.0f),
        make("bumper", "impulse", glm::vec3(1.0f, 0.45f, 0.35f), glm::vec3(1.0f), 128.0f),
        // Tinted metal for the pieces that react: a checkpoint's cyan, a teleporter's violet and
        // a switch's green read apart from the ground at a glance.
        make("checkpoint", "metal", glm::vec3(0.35f, 0.9f, 1.0f), glm::vec3(0.8f), 128.0f),
        make("portal", "metal", glm::vec3(0.75f, 0.4f, 1.0f), glm::vec3(0.9f), 160.0f),
        make("switch", "metal", glm::vec3(0.4f, 1.0f, 0.45f), glm::vec3(0.8f), 128.0f),
        // Each power-up its own colour, so a player knows what a ball gives before taking it.
        make("boost_jump", "metal", glm::vec3(0.95f, 1.0f, 0.3f), glm::vec3(1.0f), 256.0f),
        make("boost_speed", "metal", glm::vec3(1.0f, 0.5f, 0.12f), glm::vec3(1.0f), 256.0f),
        make("boost_glide", "metal", glm::vec3(0.85f, 0.95f, 1.0f), glm::vec3(1.0f), 256.0f),
        make("boost_time", "metal", glm::vec3(1.0f, 0.35f, 0.8f), glm::vec3(1.0f), 256.0f),
    };
}

// A flat face of a convex solid: the winding is chosen so that the normal points away from
// `inside`, a point within the solid.
void convexFace(MeshBuilder& mesh, std::vector<glm::vec3> points, glm::vec3 inside,
                float unitsPerUv = 2.0f) {
    glm::vec3 n = glm::cross(points[1] - points[0], points[2] - points[0]);
    if (glm::dot(n, points[0] - inside) < 0.0f) {
        std::vector<glm::vec3> reversed(points.rbegin(), points.rend());
        points = reversed;
    }
    mesh.polygon(points, unitsPerUv);
}

glm::vec3 centroid(const std::vector<glm::vec3>& points) {
    glm::vec3 sum(0.0f);
    for (const glm::vec3& p : points) {
        sum += p;
    }
    return sum / float(points.size());
}

// A prism between a bottom and a top outline of the same number of points (counter-clockwise
// seen from above); the top face takes `top`, the rest `sides`.
void prism(MeshBuilder& mesh, const std::vector<glm::vec3>& bottom,
           const std::vector<glm::vec3>& topRing, const std::string& top,
           const std::string& sides) {
    std::vector<glm::vec3> all(bottom);
    all.insert(all.end(), topRing.begin(), topRing.end());
    glm::vec3 inside = centroid(all);
    mesh.material(top);
    convexFace(mesh, topRing, inside);
    mesh.material(sides);
    convexFace(mesh, bottom, inside);
    for (std::size_t i = 0; i < bottom.size(); ++i) {
        std::size_t j = (i + 1) % bottom.size();
        convexFace(mesh, {bottom[i], bottom[j], topRing[j], topRing[i]}, inside);
    }
}

// Repeats of a texture around a circumference, whole so the seam matches.
float repeats(float length, float unitsPerUv) {
    return std::max(1.0f, std::round(length / unitsPerUv));
}

// A closed cylinder around the axis `frame[1]` through `centre`: smooth side, flat caps.
// `frame` is a rotation taking the local y axis to the cylinder's axis.
void cylinder(MeshBuilder& mesh, const glm::mat3& frame, glm::vec3 centre, float radius,
              float halfLength, int segments, const std::string& side, const std::string& caps,
              float unitsPerUv = 2.0f, float capUnitsPerUv = 2.0f,
              glm::vec2 capUvOffset = glm::vec2(0.0f)) {
    float around = repeats(2.0f * kPi * radius, unitsPerUv);
    mesh.material(side);
    mesh.surface(segments, 1, [&](float s, float t) {
        float phi = 2.0f * kPi * s;
        glm::vec3 n(std::cos(phi), 0.0f, -std::sin(phi));
        glm::vec3 p = n * radius + glm::vec3(0.0f, -halfLength + 2.0f * halfLength * t, 0.0f);
        return MeshVertex{centre + frame * p, frame * n, glm::vec2(s * around, p.y / unitsPerUv)};
    });
    std::vector<glm::vec3> top, bottom;
    for (int k = 0; k < segments; ++k) {
        // The same expression as the side's, so cap and side share their rim points exactly.
        float phi = 2.0f * kPi * (float(k) / float(segments));
        glm::vec3 ring(radius * std::cos(phi), 0.0f, -radius * std::sin(phi));
        top.push_back(centre + frame * (ring + glm::vec3(0.0f, halfLength, 0.0f)));
        bottom.push_back(centre + frame * (ring - glm::vec3(0.0f, halfLength, 0.0f)));
    }
    std::vector<glm::vec3> bottomReversed(bottom.rbegin(), bottom.rend());
    mesh.material(caps);
    mesh.polygon(top, capUnitsPerUv, capUvOffset);
    mesh.polygon(bottomReversed, capUnitsPerUv, capUvOffset);
}

// A torus around the axis `frame[1]`: major radius `ring`, tube radius `tube`.
void torus(MeshBuilder& mesh, const glm::mat3& frame, glm::vec3 centre, float ring, float tube,
           int segU, int segV, const std::string& material, float unitsPerUv = 2.0f) {
    float aroundU = repeats(2.0f * kPi * ring, unitsPerUv);
    float aroundV = repeats(2.0f * kPi * tube, unitsPerUv);
    mesh.material(material);
    mesh.surface(segU, segV, [&](float s, float t) {
        float phi = 2.0f * kPi * s, theta = 2.0f * kPi * t;
        glm::vec3 n(std::cos(theta) * std::cos(phi), std::sin(theta),
                    -std::cos(theta) * std::sin(phi));
        glm::vec3 c(ring * std::cos(phi), 0.0f, -ring * std::sin(phi));
        return MeshVertex{centre + frame * (c + n * tube), frame * n,
                          glm::vec2(s * aroundU, t * aroundV)};
    });
}

glm::mat3 upright() {
    return glm::mat3(1.0f);
}
// Rotation taking +y to +z (a quarter turn about x).
glm::mat3 alongZ() {
    return glm::mat3(glm::vec3(1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, -1, 0));
}

void marble(MeshBuilder& mesh) {
    mesh.material("marble");
    const float radius = 0.5f;
    mesh.surface(48, 24, [&](float s, float t) {
        float phi = 2.0f * kPi * s, theta = -0.5f * kPi + kPi * t;
        glm::vec3 n(std::cos(theta) * std::cos(phi), std::sin(theta),
                    -std::cos(theta) * std::sin(phi));
        // Exact poles and seam keep the surface closed.
        if (t == 0.0f || t == 1.0f) {
            n = glm::vec3(0.0f, t == 0.0f ? -1.0f : 1.0f, 0.0f);
        }
        return MeshVertex{n * radius, n, glm::vec2(2.0f * s, t)};
    });
}

void platform(MeshBuilder& mesh, float width, float length, const std::string& top,
              const std::string& sides, float thickness = 1.0f) {
    glm::vec3 half(width * 0.5f, thickness * 0.5f, length * 0.5f);
    mesh.box(-half, half, top, sides, sides);
}

// Wedge rising from the top of a 1-thick slab at z = +length/2 by `rise` towards z = -length/2.
void ramp(MeshBuilder& mesh, float width, float rise, float length) {
    float x = width * 0.5f, z = length * 0.5f;
    std::vector<glm::vec3> left = {
        {-x, -0.5f, z}, {-x, -0.5f, -z}, {-x, 0.5f + rise, -z}, {-x, 0.5f, z}};
    std::vector<glm::vec3> right;
    for (const glm::vec3& p : left) {
        right.push_back(glm::vec3(x, p.y, p.z));
    }
    std::vector<glm::vec3> all(left);
    all.insert(all.end(), right.begin(), right.end());
    glm::vec3 inside = centroid(all);
    mesh.material("tiles");
    convexFace(mesh, {left[3], right[3], right[2], left[2]}, inside);
    mesh.material("stone");
    convexFace(mesh, left, inside);
    convexFace(mesh, right, inside);
    convexFace(mesh, {left[0], right[0], right[1], left[1]}, inside);
    convexFace(mesh, {left[0], right[0], right[3], left[3]}, inside);
    convexFace(mesh, {left[1], right[1], right[2], left[2]}, inside);
}

// One segment of a ring road around the model origin: radii `inner` to `outer`, from the +x axis
// turning towards -z by `degrees` (a positive turn about +y, as object rotations turn). `bank`
// raises the outer edge of the road surface.
void curve(MeshBuilder& mesh, float degrees, float bank, float inner = 6.0f, float outer = 10.0f,
           const std::string& top = "tiles", const std::string& sides = "stone") {
    float a = degrees * kPi / 180.0f;
    auto at = [](float r, float angle, float y) {
        return glm::vec3(r * std::cos(angle), y, -r * std::sin(angle));
    };
    std::vector<glm::vec3> bottom = {at(inner, 0, -0.5f), at(outer, 0, -0.5f), at(outer, a, -0.5f),
                                     at(inner, a, -0.5f)};
    std::vector<glm::vec3> topRing = {at(inner, 0, 0.5f), at(outer, 0, 0.5f + bank),
                                      at(outer, a, 0.5f + bank), at(inner, a, 0.5f)};
    prism(mesh, bottom, topRing, top, sides);
}

// One flat facet of a pipe along z around the model origin: inner radius 4, 0.5 thick, 10 long,
// from straight below the axis turning towards +x by `degrees` (a positive turn about +z).
// Copies turned about z by multiples of `degrees` build a channel; flat facets keep every piece
// convex, so its hull is exactly what is drawn.
void halfpipe(MeshBuilder& mesh, float degrees) {
    const float inner = 4.0f, outer = 4.5f, half = 5.0f;
    float a = degrees * kPi / 180.0f;
    auto at = [](float r, float angle, float z) {
        return glm::vec3(r * std::sin(angle), -r * std::cos(angle), z);
    };
    // The inner face, where the marble rolls, is the prism's top and gets the tiles.
    std::vector<glm::vec3> outerRing = {at(outer, 0, half), at(outer, a, half), at(outer, a, -half),
                                        at(outer, 0, -half)};
    std::vector<glm::vec3> innerRing = {at(inner, 0, half), at(inner, a, half), at(inner, a, -half),
                                        at(inner, 0, -half)};
    prism(mesh, outerRing, innerRing, "tiles", "stone");
}

// Faceted gem centred on its origin: octagonal table, crown, girdle and pointed pavilion.
void jewel(MeshBuilder& mesh) {
    const int n = 8;
    const float girdle = 0.3f, table = 0.17f, crownHeight = 0.16f, pavilionDepth = 0.36f;
    const float shift = (pavilionDepth - crownHeight) * 0.5f; // centres the bounding box
    std::vector<glm::vec3> g, t;
    for (int i = 0; i < n; ++i) {
        float a = 2.0f * kPi * float(i) / float(n);
        float b = 2.0f * kPi * (float(i) + 0.5f) / float(n);
        g.push_back(glm::vec3(girdle * std::cos(a), shift, -girdle * std::sin(a)));
        t.push_back(glm::vec3(table * std::cos(b), crownHeight + shift, -table * std::sin(b)));
    }
    glm::vec3 culet(0.0f, -pavilionDepth + shift, 0.0f);
    glm::vec3 inside(0.0f, shift, 0.0f);
    mesh.material("jewel");
    convexFace(mesh, t, inside, 0.5f);
    for (int i = 0; i < n; ++i) {
        int j = (i + 1) % n;
        convexFace(mesh, {g[i], g[j], t[i]}, inside, 0.5f);
        convexFace(mesh, {t[i], g[j], t[j]}, inside, 0.5f);
        convexFace(mesh, {culet, g[j], g[i]}, inside, 0.5f);
    }
}

void goal(MeshBuilder& mesh) {
    // A round pad with the chequered goal face, ringed with gold.
    cylinder(mesh, upright(), glm::vec3(0.0f), 1.5f, 0.1f, 48, "gold", "goal", 2.0f, 3.0f,
             glm::vec2(0.5f));
    torus(mesh, upright(), glm::vec3(0.0f, 0.1f, 0.0f), 1.45f, 0.12f, 48, 12, "gold");
}

// A smooth ball centred on its origin, for the power-ups.
void orb(MeshBuilder& mesh, const std::string& material) {
    mesh.material(material);
    const float radius = 0.4f;
    mesh.surface(32, 16, [&](float s, float t) {
        float phi = 2.0f * kPi * s, theta = -0.5f * kPi + kPi * t;
        glm::vec3 n(std::cos(theta) * std::cos(phi), std::sin(theta),
                    -std::cos(theta) * std::sin(phi));
        // Exact poles and seam keep the surface closed.
        if (t == 0.0f || t == 1.0f) {
            n = glm::vec3(0.0f, t == 0.0f ? -1.0f : 1.0f, 0.0f);
        }
        return MeshVertex{n * radius, n, glm::vec2(s, t)};
    });
}

struct Piece {
    const char* file;
    void (*build)(MeshBuilder&);
};

const Piece kPieces[] = {
    {"marble", marble},
    {"platform_square", [](MeshBuilder& m) { platform(m, 10, 10, "tiles", "stone"); }},
    {"platform_4x4", [](MeshBuilder& m) { platform(m, 4, 4, "tiles", "stone"); }},
    {"platform_20x20", [](MeshBuilder& m) { platform(m, 20, 20, "tiles", "stone"); }},
    {"platform_grass_10x10", [](MeshBuilder& m) { platform(m, 10, 10, "grass", "stone"); }},
    {"platform_grass_20x20", [](MeshBuilder& m) { platform(m, 20, 20, "grass", "stone"); }},
    {"platform_metal_4x4", [](MeshBuilder& m) { platform(m, 4, 4, "metal", "metal"); }},
    {"strip_wood_2x10", [](MeshBuilder& m) { platform(m, 2, 10, "wood", "wood"); }},
    {"strip_wood_2x20", [](MeshBuilder& m) { platform(m, 2, 20, "wood", "wood"); }},
    {"strip_stone_4x20", [](MeshBuilder& m) { platform(m, 4, 20, "tiles", "stone"); }},
    {"ramp_4x1x4", [](MeshBuilder& m) { ramp(m, 4, 1, 4); }},
    {"ramp_4x2x8", [](MeshBuilder& m) { ramp(m, 4, 2, 8); }},
    {"ramp_4x4x8", [](MeshBuilder& m) { ramp(m, 4, 4, 8); }},
    {"curve_15", [](MeshBuilder& m) { curve(m, 15.0f, 0.0f); }},
    {"curve_banked_15", [](MeshBuilder& m) { curve(m, 15.0f, 1.5f); }},
    {"curve_beam_15", [](MeshBuilder& m) { curve(m, 15.0f, 0.0f, 7.5f, 8.5f, "wood", "wood"); }},
    {"halfpipe_15", [](MeshBuilder& m) { halfpipe(m, 15.0f); }},
    {"beam_1x10",
     [](MeshBuilder& m) {
         m.box({-0.5f, -0.25f, -5}, {0.5f, 0.25f, 5}, "wood", "wood", "wood");
     }},
    {"beam_1x20",
     [](MeshBuilder& m) {
         m.box({-0.5f, -0.25f, -10}, {0.5f, 0.25f, 10}, "wood", "wood", "wood");
     }},
    {"disc_8",
     [](MeshBuilder& m) {
         cylinder(m, upright(), glm::vec3(0), 4.0f, 0.25f, 48, "hazard", "metal", 2.0f, 2.0f);
     }},
    {"bumper",
     [](MeshBuilder& m) {
         cylinder(m, upright(), glm::vec3(0), 0.75f, 0.5f, 32, "bumper", "gold");
     }},
    {"gate_4x3",
     [](MeshBuilder& m) {
         m.box({-2, -1.5f, -0.2f}, {2, 1.5f, 0.2f}, "metal", "hazard", "metal");
     }},
    {"wall_4x2",
     [](MeshBuilder& m) {
         m.box({-2, -1, -0.25f}, {2, 1, 0.25f}, "stone", "stone", "stone");
     }},
    {"wall_10x2",
     [](MeshBuilder& m) {
         m.box({-5, -1, -0.25f}, {5, 1, 0.25f}, "stone", "stone", "stone");
     }},
    {"pillar_1x4",
     [](MeshBuilder& m) {
         cylinder(m, upright(), glm::vec3(0), 0.5f, 2.0f, 24, "stone", "stone");
     }},
    {"pillar_2x8",
     [](MeshBuilder& m) {
         cylinder(m, upright(), glm::vec3(0), 1.0f, 4.0f, 32, "stone", "stone");
     }},
    {"rail_10",
     [](MeshBuilder& m) { cylinder(m, alongZ(), glm::vec3(0), 0.1f, 5.0f, 12, "rail", "rail"); }},
    {"crate_1",
     [](MeshBuilder& m) {
         m.box(glm::vec3(-0.5f), glm::vec3(0.5f), "wood", "wood", "wood", 1.0f);
     }},
    {"jewel", jewel},
    {"goal", goal},
    {"goal_arch",
     [](MeshBuilder& m) {
         torus(m, alongZ(), glm::vec3(0.0f, 1.75f, 0.0f), 1.6f, 0.15f, 64, 12, "gold");
     }},
    {"impulse_pad",
     [](MeshBuilder& m) {
         m.material("impulse");
         m.polygon({{-1, 0.1f, 1}, {1, 0.1f, 1}, {1, 0.1f, -1}, {-1, 0.1f, -1}}, 2.0f,
                   glm::vec2(0.5f));
         m.material("hazard");
         m.polygon({{-1, -0.1f, -1}, {1, -0.1f, -1}, {1, -0.1f, 1}, {-1, -0.1f, 1}}, 2.0f);
         m.polygon({{-1, -0.1f, 1}, {1, -0.1f, 1}, {1, 0.1f, 1}, {-1, 0.1f, 1}}, 0.5f);
         m.polygon({{1, -0.1f, -1}, {-1, -0.1f, -1}, {-1, 0.1f, -1}, {1, 0.1f, -1}}, 0.5f);
         m.polygon({{1, -0.1f, 1}, {1, -0.1f, -1}, {1, 0.1f, -1}, {1, 0.1f, 1}}, 0.5f);
         m.polygon({{-1, -0.1f, -1}, {-1, -0.1f, 1}, {-1, 0.1f, 1}, {-1, 0.1f, -1}}, 0.5f);
     }},
    {"checkpoint_4x4", [](MeshBuilder& m) { platform(m, 4, 4, "checkpoint", "stone"); }},
    // Warning stripes on top: this floor gives way.
    {"trapdoor_4x4", [](MeshBuilder& m) { platform(m, 4, 4, "hazard", "metal"); }},
    {"powerup_jump", [](MeshBuilder& m) { orb(m, "boost_jump"); }},
    {"powerup_speed", [](MeshBuilder& m) { orb(m, "boost_speed"); }},
    {"powerup_glide", [](MeshBuilder& m) { orb(m, "boost_glide"); }},
    {"powerup_time", [](MeshBuilder& m) { orb(m, "boost_time"); }},
    {"teleporter",
     [](MeshBuilder& m) {
         cylinder(m, upright(), glm::vec3(0), 1.2f, 0.1f, 40, "gold", "portal", 2.0f, 2.4f,
                  glm::vec2(0.5f));
     }},
    {"switch",
     [](MeshBuilder& m) {
         cylinder(m, upright(), glm::vec3(0), 0.6f, 0.15f, 24, "gold", "switch", 2.0f, 1.2f,
                  glm::vec2(0.5f));
     }},
    {"moving_platform_4x4",
     [](MeshBuilder& m) {
         m.box({-2, -0.25f, -2}, {2, 0.25f, 2}, "metal", "hazard", "metal");
     }},
};

} // namespace

bool generateModels(Output& out) {
    const std::vector<Material> library = materials();
    bool ok = true;
    for (const Piece& piece : kPieces) {
        MeshBuilder mesh;
        piece.build(mesh);
        std::string stem = piece.file;
        ok = mesh.write(out.file("models/" + stem + ".obj"), out.file("models/" + stem + ".mtl"),
                        library) &&
             ok;
    }
    return ok;
}
