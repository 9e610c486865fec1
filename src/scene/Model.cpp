/*
 * Folds the bounds and triangle counts of the meshes into totals at construction, then passes draw
 * calls on to each mesh in list order.
 */
#include "scene/Model.h"

#include "scene/Mesh.h"

Model::Model(std::vector<std::shared_ptr<Mesh>> meshes) : mMeshes(std::move(meshes)) {
    if (mMeshes.empty()) {
        return;
    }
    // Starting from the first mesh, not from zero, keeps the origin out of a box that does not
    // reach it.
    mMin = mMeshes.front()->mMin;
    mMax = mMeshes.front()->mMax;
    for (const auto& mesh : mMeshes) {
        mTriangles += mesh->mTriangles;
        mRadius = glm::max(mRadius, mesh->mRadius);
        mMin = glm::min(mMin, mesh->mMin);
        mMax = glm::max(mMax, mesh->mMax);
    }
    mHalfExtents = (mMax - mMin) / 2.0f;
    // Corners at -1 and 3 give half extent 2 and centre 1.
    mCenter = mMin + mHalfExtents;
}

std::uint32_t Model::draw(const std::shared_ptr<Shader>& shader, bool useAmbient, bool useDiffuse,
                          bool useSpecular, bool useShininess) const {
    for (const auto& mesh : mMeshes) {
        mesh->draw(shader, useAmbient, useDiffuse, useSpecular, useShininess);
    }
    return mTriangles;
}

void Model::drawGeometry(const std::shared_ptr<Shader>& shader) const {
    for (const auto& mesh : mMeshes) {
        mesh->drawGeometry(shader);
    }
}
