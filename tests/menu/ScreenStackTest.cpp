// The front end's stack of screens: changes asked for during a step wait for the step's end, a
// screen opened again comes to the top, and a screen uncovered by a pop is shown anew.
#include "menu/ScreenStack.h"
#include "input/MenuActions.h"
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
    void update(const MenuActions&, float) override {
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
    void draw(MenuCanvas&) override {}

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
    stack.top()->update(MenuActions{}, 0.0f);
    main.mPushes = nullptr;
    EXPECT_TRUE(stack.apply());
    EXPECT_EQ(stack.top(), &list);
    EXPECT_EQ(stack.size(), 2u);

    // Escape on the list: back to the main menu, shown anew.
    list.mPops = true;
    stack.top()->update(MenuActions{}, 0.0f);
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

} // namespace
