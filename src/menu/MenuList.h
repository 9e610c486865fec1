#pragma once

// The selection of a menu of `count` items: moved by steps, either wrapping from one end to the
// other (the short menus) or stopping at the ends (the level list).
class MenuList {
  public:
    MenuList(int count = 0, bool wraps = true) : mCount(count), mWraps(wraps) {}

    // Sets the number of items; the selection is kept within them.
    void setCount(int count);
    // Moves the selection by `delta` items (negative: up), wrapping or stopping at the ends.
    void move(int delta);
    // Selects item `index` when it exists.
    void select(int index);

    int selected() const { return mSelected; }
    int count() const { return mCount; }

  private:
    int mCount = 0;
    int mSelected = 0;
    bool mWraps = true;
};
