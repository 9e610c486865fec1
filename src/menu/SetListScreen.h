#pragma once

#include "menu/MenuList.h"
#include "menu/MenuScreen.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

class FrontEnd;
class GameControl;

// The level sets to play, listed when "Play" on the main menu finds more than the shipped levels:
// each row a set's name, author, number of levels and the medals the player's best times hold
// in it, the shipped levels first and then the player's sets by folder name. Up/Down, the pad,
// the wheel and a pointer the player moves select a set, Return or a click opens its level list
// (its levels then play as `--set` plays them), Escape goes back to the main menu. The rows are
// read as the list opens and their texts fitted to the columns when the window or font changes,
// never per frame.
class SetListScreen : public MenuScreen {
  public:
    struct Row {
        std::string folder; // the set's folder name; empty for the shipped levels
        std::string path;   // the set's folder
        std::string name, author, levels, medals; // the columns as read
    };

    explicit SetListScreen(FrontEnd& frontEnd) : MenuScreen(frontEnd) {}

    // Reads the sets and the records anew; the set being played is selected. The set in force
    // (SetPaths) is the same afterwards.
    void load();
    const std::vector<Row>& rows() const { return mRows; }
    const MenuList& selection() const { return mSelection; }
    int scroll() const { return mScroll; }

    // Opened or uncovered: painted anew, with the pointer free and resting.
    void shown() override;
    void update(const MenuActions& actions, float dt) override;
    void draw(MenuCanvas& canvas) override;

    // The set at window pixel (x, y) from the top-left, or -1.
    int setAt(int x, int y) const;
    // Left edges of the author, levels and medals columns and the right end of the last, in
    // pixels from the window's left, for the window and font in force.
    glm::vec4 columns() const;
    // The hint line under the list.
    static const std::string& hint();

  private:
    // Plays set `index`: it becomes the set in force and its level list opens over this list.
    void choose(GameControl& game, int index);
    void scrollToSelection();

    std::vector<Row> mRows;
    std::vector<Row> mShown;        // the texts as they fit the columns
    glm::ivec3 mShownFor{0, 0, -1}; // window size and font size they were fitted for
    MenuList mSelection{0, false};
    int mScroll = 0;
};
