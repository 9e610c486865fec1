// The game's stack of screens: changes asked for during a step wait for the step's end, a
// screen opened again comes to the top, a screen uncovered by a pop is shown anew, and the base
// (play) stays under them all.
#include "menu/ScreenStack.h"
#include "input/Input.h"
#include "menu/Screen.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A screen that notes what happens to it and, in its step, asks the stack for what the test set.
class NotingScreen : public Screen {
  public:
    NotingScreen(ScreenStack& stack, std::string name, std::vector<std::string>& log)
        : mStack(stack), mName(std::move(name)), mLog(log) {}
    void shown() override { mLog.push_back(mName + " shown"); }
    void step(Input&, float) override {
        mLog.push_back(mName + " step");
        if (mPushes) {
            mStack.push(mPushes);
        }
        if (mPops) {
            mStack.pop();
        }
        // Still the top while its step runs, whatever it asked for.
        mLog.push_back(mStack.top() == this ? mName + " still on top" : mName + " covered");
    }
    void render() override {}

    Screen* mPushes = nullptr;
    bool mPops = false;

  private:
    ScreenStack& mStack;
    std::string mName;
    std::vector<std::string>& mLog;
};

TEST(ScreenStackTest, ChangesAskedInAStepWaitForItsEndAndAnUncoveredScreenIsShownAgain) {
    ScreenStack stack;
    std::vector<std::string> log;
    NotingScreen main(stack, "main", log), list(stack, "list", log), pause(stack, "pause", log);
    EXPECT_EQ(stack.top(), nullptr);
    EXPECT_FALSE(stack.apply()) << "nothing asked";

    stack.push(&main);
    EXPECT_EQ(stack.top(), nullptr) << "deferred";
    EXPECT_TRUE(stack.pending());
    EXPECT_TRUE(stack.apply());
    EXPECT_EQ(stack.top(), &main);

    // "Play": the list over the main menu, from within the main menu's step.
    main.mPushes = &list;
    stack.top()->step(Input::instance(), 0.0f);
    main.mPushes = nullptr;
    EXPECT_TRUE(stack.apply());
    EXPECT_EQ(stack.top(), &list);
    EXPECT_EQ(stack.size(), 2u);

    // Escape on the list: back to the main menu, shown anew.
    list.mPops = true;
    stack.top()->step(Input::instance(), 0.0f);
    list.mPops = false;
    EXPECT_TRUE(stack.apply());
    EXPECT_EQ(stack.top(), &main);
    EXPECT_EQ(
        log, (std::vector<std::string>{"main shown", "main step", "main still on top", "list shown",
                                       "list step", "list still on top", "main shown"}));

    // A screen already on the stack comes to the top instead of standing twice.
    stack.push(&pause);
    stack.push(&list);
    stack.push(&pause);
    stack.apply();
    EXPECT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack.top(), &pause);
    EXPECT_TRUE(stack.contains(&list));
    // The top pushed again opens anew (its selection back on its first row).
    log.clear();
    stack.push(&pause);
    EXPECT_FALSE(stack.apply()) << "the same top";
    EXPECT_EQ(log, (std::vector<std::string>{"pause shown"}));
    // Pops past the bottom and a null push change nothing more; clear empties the stack.
    stack.pop();
    stack.pop();
    stack.pop();
    stack.pop();
    stack.push(nullptr);
    EXPECT_TRUE(stack.apply());
    EXPECT_TRUE(stack.empty());
    stack.push(&main);
    stack.push(&list);
    stack.clear();
    EXPECT_FALSE(stack.apply()) << "empty before and after";
    EXPECT_TRUE(stack.empty());
}

TEST(ScreenStackTest, TheBaseStaysUnderEveryScreenAndIsShownWhenUncovered) {
    ScreenStack stack;
    std::vector<std::string> log;
    NotingScreen play(stack, "play", log), pause(stack, "pause", log), list(stack, "list", log);
    stack.setBase(&play);
    EXPECT_EQ(stack.top(), &play);
    EXPECT_TRUE(stack.empty()) << "nothing over the base";
    EXPECT_EQ(stack.under(), nullptr);

    // Escape in play: the pause menu over it, asked from within play's step.
    play.mPushes = &pause;
    stack.top()->step(Input::instance(), 0.0f);
    play.mPushes = nullptr;
    EXPECT_TRUE(stack.apply());
    EXPECT_EQ(stack.top(), &pause);
    EXPECT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.under(), nullptr) << "the base is nothing to go back to";

    // The base pushed changes nothing; a clear and pops past the bottom leave it shown.
    stack.push(&list);
    stack.push(&play);
    stack.apply();
    EXPECT_EQ(stack.top(), &list);
    EXPECT_EQ(stack.under(), &pause);
    EXPECT_FALSE(stack.contains(&play));
    log.clear();
    stack.clear();
    stack.pop();
    EXPECT_TRUE(stack.apply());
    EXPECT_EQ(stack.top(), &play);
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"play shown"}));
}

} // namespace
