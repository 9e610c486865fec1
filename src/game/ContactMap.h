#pragma once

#include <glm/glm.hpp>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class GameObject;

// The objects the marble touches, each with the world positions of its touching points, kept in
// the order the contact pass met them. A map ordered by the objects' addresses would be walked in
// a different order in every process; this keeps everything that reads the contacts independent of
// where the objects happen to live. Few entries: lookups are linear. Cleared entries keep their
// storage for the next step's contacts, so a rolling marble's steps allocate nothing once warm.
class ContactMap {
  public:
    using Entry = std::pair<std::shared_ptr<GameObject>, std::vector<glm::vec3>>;

    // Adds `object` with `points` unless it is there already (an entered object keeps its first
    // list). True when it was added.
    bool emplace(const std::shared_ptr<GameObject>& object, const std::vector<glm::vec3>& points);
    // The points of `object`, entered with none if it was not there.
    std::vector<glm::vec3>& operator[](const std::shared_ptr<GameObject>& object);
    // 1 when `object` is there, else 0.
    std::size_t count(const std::shared_ptr<GameObject>& object) const;

    std::size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    // Forgets every entry (and lets go of its object) but keeps the storage.
    void clear();
    void swap(ContactMap& other) {
        mEntries.swap(other.mEntries);
        std::swap(mSize, other.mSize);
    }
    std::vector<Entry>::const_iterator begin() const { return mEntries.begin(); }
    std::vector<Entry>::const_iterator end() const {
        return mEntries.begin() + static_cast<std::ptrdiff_t>(mSize);
    }

  private:
    // A new entry for `object`, in the storage of a cleared one where there is one; its points
    // are empty.
    Entry& add(const std::shared_ptr<GameObject>& object);

    // The first mSize entries are the map; those after them are cleared storage.
    std::vector<Entry> mEntries;
    std::size_t mSize = 0;
};
