#pragma once

#include "menu/MenuList.h"
#include "menu/MenuScreen.h"

#include <SFML/Window/Joystick.hpp>
#include <SFML/Window/Keyboard.hpp>
#include <array>
#include <bitset>
#include <glm/glm.hpp>
#include <string>
#include <vector>

class FrontEnd;
class GameControl;

// The options screen, opened from the main menu and the pause menu: the picture, the sound and the
// controls, each row under its group's heading. Up / Down select a row, Left / Right change its
// value, which applies at once; Return on a key row (or a pad button row) waits for the next key
// (or button), Escape there cancels the wait. Escape goes back, keeping the changes: the settings
// changed here are written to the player's own settings file. Only a pointer the player moves
// hovers; a click acts as Return. Main thread only.
class OptionsScreen : public MenuScreen {
  public:
    enum class Kind {
        Heading,
        WindowSize,
        FullScreen,
        TargetFps,
        RenderScale,
        Multisampling,
        Shadows,
        Bloom,
        SoundVolume,
        MusicVolume,
        Mute,
        Key, // `index`: the rebindable action (`Bindings::rebindable`)
        MouseSensitivity,
        InvertLook,
        Button, // `index`: the pad's button list (`buttonLists`)
    };
    struct Row {
        Kind kind;
        std::string label;
        int index = 0;
        std::string value; // as shown; empty for a heading
    };
    // Where the screen draws, in pixels from the bottom-left of the window, at `scale` times the
    // font's size (below 1 only when the widest row would not fit the window otherwise).
    struct Layout {
        float scale = 1.0f;
        glm::vec4 panel{0.0f}; // x, y, width, height
        glm::vec2 headingPen{0.0f};
        float rowsTop = 0.0f;
        float rowStep = 0.0f;
        int visibleRows = 1;
        std::vector<std::string> footer; // the status's lines, then the hint's
        std::size_t statusLines = 0;
        std::vector<glm::vec2> footerPens;
        glm::ivec3 madeFor{0, 0, -1}; // window size and font size it was made for
    };

    explicit OptionsScreen(FrontEnd& frontEnd);

    void shown() override;
    void update(const MenuActions& actions, float dt) override;
    void draw(MenuCanvas& canvas) override;

    const std::vector<Row>& rows() const { return mRows; }
    // The selection among the rows that are no headings, and the row it stands on.
    const MenuList& selection() const { return mSelection; }
    int selectedRow() const { return mSelectable[static_cast<std::size_t>(mSelection.selected())]; }
    // Selects row `row` when it is no heading, scrolling it into view.
    void selectRow(int row);
    // Waiting for a key or a pad button for the selected row.
    bool waiting() const { return mWaiting != Wait::None; }
    // What the last action said: a refused key, a waiting row; empty when nothing.
    const std::string& status() const { return mStatus; }
    // The settings changed since the screen opened, as the player's file names them.
    const std::vector<std::string>& changedKeys() const { return mChanged; }

    const Layout& layout() const { return mLayout; }
    // The first row shown.
    int scroll() const { return mScroll; }
    // The rectangle of row `row` (x, y, width, height) while it is shown; the pens of its label
    // and value.
    glm::vec4 rowRect(int row) const;
    glm::vec2 labelPen(int row) const;
    glm::vec2 valuePen(int row) const;
    // Lays the screen out again when the window, the font or `changed` texts call for it.
    void layout(bool changed);

  private:
    enum class Wait { None, Key, Button };

    void build();
    void refreshValues();
    // The window's own size and whether it covers the screen, as the picture's rows show them.
    glm::ivec3 window() const;
    // Changes the selected row's value by `delta` steps (Left -1, Right 1; Return and clicks 1,
    // wrapping), or starts waiting on a key or button row.
    void change(int delta, bool wraps);
    void startWait();
    void updateWait(const MenuActions& actions);
    void takeKey(sf::Keyboard::Key key);
    void takeButton(int button);
    void touched(const char* key);
    void scrollToSelection();
    int rowAt(int x, int y) const;
    void back();
    bool layoutAt(float scale);

    std::vector<Row> mRows;
    std::vector<int> mSelectable; // rows that are no headings
    MenuList mSelection{0, false};
    int mScroll = 0;
    Layout mLayout;
    std::string mStatus;
    std::vector<std::string> mChanged;
    std::vector<glm::ivec2> mModes;    // window sizes to choose from, smallest first
    glm::ivec3 mShownWindow{0, 0, -1}; // `window()` as the rows last showed it
    Wait mWaiting = Wait::None;
    // Keys and buttons already held as the wait began: only a new press counts.
    std::bitset<sf::Keyboard::KeyCount> mHeldKeys;
    std::array<std::bitset<sf::Joystick::ButtonCount>, sf::Joystick::Count> mHeldButtons;
};
