#pragma once

#include <utility>
#include <vector>

// Keeps the nodes of a `std::map` that is emptied and filled again every frame, so that once the
// map has held as many entries as a frame needs, filling it allocates nothing. Each pooled node's
// key and value are emptied as it is taken back (shared pointers in it are released), a vector
// value keeping its capacity. The pool belongs to the map's owner and lives as long as it.
template <typename Map> class MapNodePool {
  public:
    using Key = typename Map::key_type;
    using Value = typename Map::mapped_type;

    // Empties `map` into the pool.
    void recycle(Map& map) {
        while (!map.empty()) {
            typename Map::node_type node = map.extract(map.begin());
            node.key() = Key{};
            empty(node.mapped());
            mNodes.push_back(std::move(node));
        }
    }

    // The value of `key` in `map`; when absent, it is added with an empty value, from a pooled
    // node when there is one.
    Value& at(Map& map, const Key& key) {
        const auto found = map.find(key);
        if (found != map.end()) {
            return found->second;
        }
        if (mNodes.empty()) {
            return map.emplace(key, Value{}).first->second;
        }
        typename Map::node_type node = std::move(mNodes.back());
        mNodes.pop_back();
        node.key() = key;
        return map.insert(std::move(node)).position->second;
    }

  private:
    template <typename T> static void empty(std::vector<T>& value) { value.clear(); }
    template <typename T> static void empty(T& value) { value = T{}; }

    std::vector<typename Map::node_type> mNodes;
};
