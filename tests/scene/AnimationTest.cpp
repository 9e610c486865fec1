/*
 * Checks keyframe animations that run on time and those that follow a position. Helpers turn short
 * keyframe lists into fresh animations, and the tests then drive them with one large step or many
 * 1/60 s steps and compare the resulting value with one worked out by hand. The fixture empties
 * the shared log record before each of its tests, since an error already recorded there is not
 * printed again, and its console capture lets tests compare the exact error text. Timed loops,
 * extreme inputs, scaling and copying come first, then the animation whose progress comes from a
 * point in space.
 */
#include "scene/Animation.h"
#include "core/Log.h"
#include "scene/ExplicitAnimation.h"
#include "support/ConsoleCapture.h"
#include "support/VectorAsserts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Plain data for one keyframe. The interpolation comes last and has a default, so a test that only
// cares about linear motion can write just {duration, value}.
struct KeyframeSpec {
    float duration;
    glm::vec3 value;
    Keyframe::Interpolation interpolation = &Keyframe::linear;
};

// Builds the animation through addKeyframe with a new Keyframe for each spec, so two animations
// made from the same list share nothing and a test may change one freely. T lets the same lists
// fill an ExplicitAnimation.
template <typename T = Animation>
std::shared_ptr<T> makeAnimation(const std::vector<KeyframeSpec>& keyframes) {
    auto animation = std::make_shared<T>();
    for (const auto& spec : keyframes) {
        auto keyframe = std::make_shared<Keyframe>();
        keyframe->mDuration = spec.duration;
        keyframe->mValue = spec.value;
        keyframe->mInterpolation = spec.interpolation;
        animation->addKeyframe(keyframe);
    }
    return animation;
}

// Runs the animation in fixed steps of 1/60 s for `seconds`, as the game's update does.
void runSteps(Animation& animation, float seconds) {
    // Rounding instead of truncating matters: a product such as 1.9 * 60 may land just under 114
    // in float, and a plain cast would then drop a step.
    const int steps = static_cast<int>(std::lround(seconds * 60.0f));
    for (int i = 0; i < steps; ++i) {
        animation.update(1.0f / 60.0f);
    }
}

class AnimationTest : public ::testing::Test {
  protected:
    void SetUp() override { Log::instance().mErrors.clear(); }
    ConsoleCapture console;
};

const glm::vec3 kZero(0.0f);
const glm::vec3 kTen(10.0f, 0.0f, 0.0f);

} // namespace

TEST(KeyframeTest, InterpolationsAtTheirCharacteristicPoints) {
    struct Case {
        Keyframe::Interpolation interpolation;
        float t;
        float expected;
    };
    // The expected numbers are for a way from 0 to 10. For sinus at t = 0.25 that is 10 * (1 -
    // cos(pi / 4)) / 2 = 1.4644661, while integer stays at the start until t reaches 1.
    const Case cases[] = {
        {&Keyframe::linear, 0.0f, 0.0f},       {&Keyframe::linear, 0.25f, 2.5f},
        {&Keyframe::linear, 1.0f, 10.0f},      {&Keyframe::sinus, 0.0f, 0.0f},
        {&Keyframe::sinus, 0.25f, 1.4644661f}, {&Keyframe::sinus, 0.5f, 5.0f},
        {&Keyframe::sinus, 1.0f, 10.0f},       {&Keyframe::integer, 0.0f, 0.0f},
        {&Keyframe::integer, 0.999f, 0.0f},    {&Keyframe::integer, 1.0f, 10.0f},
    };
    for (const auto& c : cases) {
        // The three axes end at 10, 20 and -10, so one expected number serves all of them through
        // the factors 1, 2 and -1, and a mixed-up axis or lost sign shows.
        const glm::vec3 value = c.interpolation(kZero, glm::vec3(10.0f, 20.0f, -10.0f), c.t);
        EXPECT_NEAR(value.x, c.expected, 1e-5f) << "t = " << c.t;
        EXPECT_NEAR(value.y, 2.0f * c.expected, 1e-5f) << "t = " << c.t;
        EXPECT_NEAR(value.z, -c.expected, 1e-5f) << "t = " << c.t;
    }
}

TEST(KeyframeTest, ByNameKnowsExactlyTheThreeNames) {
    EXPECT_EQ(Keyframe::byName("linear"), &Keyframe::linear);
    EXPECT_EQ(Keyframe::byName("sinus"), &Keyframe::sinus);
    EXPECT_EQ(Keyframe::byName("integer"), &Keyframe::integer);
    // The lookup is case-sensitive, and an unknown name gives a null pointer, not a fallback to
    // linear.
    EXPECT_EQ(Keyframe::byName("Linear"), nullptr);
    EXPECT_EQ(Keyframe::byName(""), nullptr);
}

// The value after running a fresh animation for `seconds`, both in one step and in game steps.
TEST_F(AnimationTest, LoopOfTwoKeyframes) {
    struct Case {
        const char* label;
        Keyframe::Interpolation first;
        Keyframe::Interpolation second;
        float seconds;
        glm::vec3 expected;
    };
    const auto lin = &Keyframe::linear;
    const auto sin = &Keyframe::sinus;
    const auto integer = &Keyframe::integer;
    // The loop takes 3 s: 2 s from 0 to 10 under the first interpolation, then 1 s back under the
    // second. A keyframe's duration and interpolation thus apply to the way that leaves it. At 2.5
    // s the way back is half done, giving 5; at 4 s the second loop is 1 s old, giving 5 again.
    const Case cases[] = {
        {"linear halfway out", lin, lin, 1.0f, {5, 0, 0}},
        {"linear on the way back", lin, lin, 2.5f, {5, 0, 0}},
        {"linear back at the start", lin, lin, 3.0f, {0, 0, 0}},
        {"linear second loop", lin, lin, 4.0f, {5, 0, 0}},
        {"sinus slow start", sin, lin, 0.5f, {1.4644661f, 0, 0}},
        {"sinus midpoint", sin, lin, 1.0f, {5, 0, 0}},
        {"sinus only on the first keyframe", sin, lin, 2.5f, {5, 0, 0}},
        {"integer holds the first value", integer, integer, 1.9f, {0, 0, 0}},
        {"integer jumped at the end", integer, integer, 2.5f, {10, 0, 0}},
        {"integer back after the loop", integer, integer, 3.5f, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto once = makeAnimation({{2.0f, kZero, c.first}, {1.0f, kTen, c.second}});
        once->update(c.seconds);
        expectNear(once->mValue, c.expected, 1e-4f);

        // A second fresh animation, because the first has already moved on. The tolerance is wider
        // here since 1/60 is not exact in float and the error adds up over the steps; the integer
        // cases keep clear of the jumps at 2 s and 3 s for the same reason.
        auto stepped = makeAnimation({{2.0f, kZero, c.first}, {1.0f, kTen, c.second}});
        runSteps(*stepped, c.seconds);
        expectNear(stepped->mValue, c.expected, 2e-3f);
    }
    EXPECT_EQ(console.err(), "");
}

TEST_F(AnimationTest, WrapsThroughThreeKeyframesAndBackToTheFirst) {
    auto animation = makeAnimation({{1, {0, 0, 0}}, {1, {0, 10, 0}}, {2, {0, 0, 10}}});
    // These steps add up on one animation: 0.5, 1.5, 3.0 and 4.5 s in a loop of 4 s. The last step
    // therefore crosses the end and lands 0.5 s into the next loop.
    const std::pair<float, glm::vec3> steps[] = {
        {0.5f, {0, 5, 0}}, // first to second
        {1.0f, {0, 5, 5}}, // second to third
        {1.5f, {0, 0, 5}}, // third back to the first, over the third's duration
        {1.5f, {0, 5, 0}}, // second loop
    };
    for (const auto& [seconds, expected] : steps) {
        SCOPED_TRACE(seconds);
        animation->update(seconds);
        expectNear(animation->mValue, expected, 1e-4f);
    }
    // The index names the keyframe being approached, so on the way from the first to the second it
    // is 1, also after a wrap.
    EXPECT_EQ(animation->mIndex, 1);
}

TEST_F(AnimationTest, SingleKeyframeAccumulatesInsteadOfWrapping) {
    // A lone keyframe starts at its own value and adds that value once per duration: 90 * (1 +
    // 2.5) = 315 after 2.5 s. This gives endless rotation without a jump back.
    const std::pair<float, float> cases[] = {
        {0.5f, 135.0f}, {1.0f, 180.0f}, {2.5f, 315.0f}, {10.25f, 1012.5f}};
    for (const auto& [seconds, expectedY] : cases) {
        auto once = makeAnimation({{1.0f, {0, 90, 0}}});
        once->update(seconds);
        expectNear(once->mValue, {0, expectedY, 0}, 1e-3f);

        auto stepped = makeAnimation({{1.0f, {0, 90, 0}}});
        runSteps(*stepped, seconds);
        expectNear(stepped->mValue, {0, expectedY, 0}, 0.05f);
    }
}

TEST_F(AnimationTest, SingleKeyframeLeavesItsListValueAlone) {
    auto animation = makeAnimation({{1.0f, {0, 90, 0}}});
    animation->update(3.5f);
    EXPECT_EQ(animation->mKeyframes[0]->mValue, glm::vec3(0, 90, 0));
    // The running sum needs a keyframe object of its own. If mCurrent pointed into the list, each
    // finished period would change the 90 that the next period adds.
    EXPECT_NE(animation->mCurrent, animation->mKeyframes[0]);
}

TEST_F(AnimationTest, NegativeStartTimeDelaysByOffsetOverSpeed) {
    struct Case {
        float speed;
        float seconds;
        glm::vec3 expected;
    };
    // The wait lasts 1 / speed seconds. At speed 2 it is over after 0.5 s, and the remaining 0.5 s
    // counts as 1 s of the 2 s first keyframe, halfway from 4 to 6.
    const Case cases[] = {
        {1.0f, 0.5f, {0, 0, 0}},  // still waiting
        {1.0f, 1.0f, {0, 0, 0}},  // the delay just ran out
        {1.0f, 2.0f, {5, 0, 0}},  // one second into the loop
        {2.0f, 0.25f, {0, 0, 0}}, // waiting half as long
        {2.0f, 1.0f, {5, 0, 0}},
    };
    for (const auto& c : cases) {
        auto animation = makeAnimation({{2.0f, {4, 0, 0}}, {1.0f, {6, 0, 0}}});
        animation->mTime = -1.0f;
        animation->mSpeed = c.speed;
        animation->update(c.seconds);
        // Zero in the table only marks the rows where the loop has not moved yet; the value
        // expected there is the first keyframe's 4, which is already shown during the wait.
        const glm::vec3 expected = c.expected == kZero ? glm::vec3(4, 0, 0) : c.expected;
        expectNear(animation->mValue, expected, 1e-4f);
    }
}

TEST_F(AnimationTest, DoubleSpeedHalvesTheLoop) {
    auto animation = makeAnimation({{2.0f, kZero}, {1.0f, kTen}});
    animation->mSpeed = 2.0f;
    // Half a second at double speed is 1 s of animation time, half of the first keyframe's 2 s.
    animation->update(0.5f);
    expectNear(animation->mValue, {5, 0, 0}, 1e-4f);
    animation->update(1.0f); // 1.5 s: one whole 3-second loop
    expectNear(animation->mValue, kZero, 1e-4f);
}

TEST_F(AnimationTest, BrokenAnimationsLogOnceAndKeepTheirValue) {
    struct Case {
        std::vector<KeyframeSpec> keyframes;
        const char* error;
    };
    // Zero total duration and a lone keyframe with zero duration have separate messages, so both
    // need a row.
    const Case cases[] = {
        {{}, "Error: Animation aborting: no keyframe\n"},
        {{{0.0f, kTen}, {0.0f, kZero}}, "Error: Animation aborting: The total duration is <= 0.\n"},
        {{{0.0f, kTen}}, "Error: Animation aborting: The only keyframe has a duration of <= 0.\n"},
    };
    for (const auto& c : cases) {
        // Both records must be emptied for each row: the log's, so the message can be printed, and
        // the console's, so the text of the previous row does not count.
        Log::instance().mErrors.clear();
        console.clear();
        auto animation = makeAnimation(c.keyframes);
        // A value found in none of the keyframes, so any write by the aborted update would be
        // noticed.
        animation->mValue = {7, 7, 7};
        for (int i = 0; i < 5; ++i) {
            animation->update(0.5f);
        }
        EXPECT_EQ(console.err(), c.error);
        EXPECT_EQ(animation->mValue, glm::vec3(7, 7, 7));
        // A second broken animation with the same fault stays silent.
        auto other = makeAnimation(c.keyframes);
        other->update(1.0f);
        // The console was not cleared in between, so equal text means that the second animation
        // added nothing.
        EXPECT_EQ(console.err(), c.error);
    }
}

TEST_F(AnimationTest, HugeStartTimeFinishesWithTheSameValueAsTheRemainder) {
    auto loop = makeAnimation({{2.0f, kZero}, {1.0f, kTen}});
    loop->mTime = 3.0e6f + 1.0f; // exact in float: a million loops and one second
    // A step of zero adds no time but still has to work off the start time, here 3,000,000 s in
    // whole loops of 3 s plus the 1 s that gives 5.
    loop->update(0.0f);
    expectNear(loop->mValue, {5, 0, 0}, 1e-3f);

    auto single = makeAnimation({{1.0f, {0, 1, 0}}});
    single->mTime = 1.0e30f;
    // The value gains 1 per second, so it ends near 1e30, still well inside the float range.
    single->update(0.0f);
    EXPECT_TRUE(std::isfinite(single->mValue.y));
    EXPECT_GT(single->mValue.y, 1.0e29f);
}

namespace {

// Keyframe i of `count` holds (i, 0, 0), each `duration` long: the value's x is then the time
// within the loop over the duration, so any time can be checked against its exact remainder.
std::shared_ptr<Animation> ramp(int count, float duration) {
    std::vector<KeyframeSpec> keyframes;
    for (int i = 0; i < count; ++i) {
        keyframes.push_back({duration, {static_cast<float>(i), 0, 0}});
    }
    // The last keyframe runs back to 0, so x only follows the time up to keyframe count - 1. With
    // three keyframes of 1 s, x is 1.5 at 1.5 s but falls from 2 to 0 during the third second.
    return makeAnimation(keyframes);
}

} // namespace

// A long loop at a start time or speed so large that each keyframe's duration is below the
// rounding step of the time: one update must still finish, at the exact place in the loop, and
// the animation runs on from there.
TEST_F(AnimationTest, HugeTimesInLongLoopsFinishAtTheirPlaceInTheLoop) {
    struct Case {
        const char* label;
        int keyframes;
        float start;
        float speed;
    };
    // Near 5e7 neighbouring floats are 4 apart, so taking off 1 s at a time could leave the time
    // unchanged. The speed row reaches about the same time in one step, 3e9 / 60. Times this large
    // are whole numbers, so the checked place is never inside the last keyframe's way back.
    const Case cases[] = {
        {"start time", 20000, 5.0e7f, 1.0f},
        {"speed", 20000, 0.0f, 3.0e9f},
        {"start time of 8000 keyframes", 8000, 3.0e7f + 1000.0f, 1.0f},
        {"start time near the float limit", 3, 3.0e38f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto animation = ramp(c.keyframes, 1.0f);
        animation->mTime = c.start;
        animation->mSpeed = c.speed;
        // Computed in float on purpose: at 5e7 the added 1/60 is rounded away, and the expected
        // place has to start from the rounded time.
        const float time = c.start + c.speed * (1.0f / 60.0f);
        animation->update(1.0f / 60.0f);
        // A float converts to double without loss and fmod is exact, so this is the true
        // remainder. For 30,001,000 s and 8000 keyframes it is 1000.
        const double place = std::fmod(static_cast<double>(time), c.keyframes);
        EXPECT_NEAR(animation->mValue.x, place, 1e-3);
        // After an update mTime counts from the start of the current keyframe, so it stays below
        // that keyframe's 1 s.
        EXPECT_LT(animation->mTime, 1.0f);
        // The follow-up needs normal speed, since at 3e9 each step would skip about 5e7 s, and a
        // place whose next half second ends before the last keyframe, where x would start to fall.
        if (c.speed == 1.0f && place + 0.5 < c.keyframes - 1) {
            runSteps(*animation, 0.5f);
            EXPECT_NEAR(animation->mValue.x, place + 0.5, 1e-3);
        }
    }
    EXPECT_EQ(console.err(), "");
}

// Values no level should hold still leave every update bounded and the value a finite number.
TEST_F(AnimationTest, AbsurdValuesKeepTheValueFinite) {
    struct Case {
        const char* label;
        std::vector<KeyframeSpec> keyframes;
        float start;
        float speed;
    };
    const float inf = INFINITY;
    // Only finiteness is checked, as most of these inputs have no meaningful exact result. In the
    // second row, time over duration would be 1e60, far above the largest float of about 3.4e38.
    const Case cases[] = {
        {"single keyframe far below the time's rounding step", {{1e-10f, {0, 1, 0}}}, 1e10f, 1},
        {"single keyframe overflowing the float range", {{1e-30f, {1e30f, 0, 0}}}, 1e30f, 1},
        {"single keyframe at an infinite speed", {{1, {0, 1, 0}}}, 0, inf},
        {"loop at a NaN speed", {{1, kZero}, {1, kTen}}, 0, NAN},
        {"loop starting at infinity", {{1, kZero}, {1, kTen}}, inf, 1},
        {"loop with a tiny keyframe", {{1e-30f, kZero}, {1, kTen}, {1e-30f, kZero}}, 3e7f, 1},
        {"loop with zero and negative durations", {{0, kTen}, {-1, kZero}, {2, kTen}}, 1e9f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto animation = makeAnimation(c.keyframes);
        animation->mTime = c.start;
        animation->mSpeed = c.speed;
        // Repeated updates catch a NaN or infinity that the first one leaves in the stored state
        // and that only reaches the value later.
        for (int i = 0; i < 3; ++i) {
            animation->update(1.0f / 60.0f);
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_TRUE(std::isfinite(animation->mValue[axis])) << i << " " << axis;
            }
        }
    }
}

TEST_F(AnimationTest, SetFactorScalesTheValuesAsAddedByTheLastFactor) {
    auto single = makeAnimation({{1.0f, {1, 0, 0}}});
    single->setFactor({2, 2, 2});
    // One period after another starts at 2, 4, 6.
    const float expected[] = {2.0f, 4.0f, 6.0f};
    for (float x : expected) {
        // The first expected value is read without moving time; each later one follows a full
        // period, which adds the scaled 2.
        single->update(x == 2.0f ? 0.0f : 1.0f);
        expectNear(single->mValue, {x, 0, 0}, 1e-5f);
    }

    auto loop = makeAnimation({{1.0f, {1, 2, 3}}, {1.0f, {4, 5, 6}}});
    loop->setFactor({2, 3, 4});
    // A new factor replaces the old one and does not multiply with it. The second keyframe's z
    // goes from 6 to 24 and then to 3; compounding would give 12.
    loop->setFactor({1, 2, 0.5f});
    EXPECT_EQ(loop->mKeyframes[0]->mValue, glm::vec3(1, 4, 1.5f));
    EXPECT_EQ(loop->mKeyframes[1]->mValue, glm::vec3(4, 10, 3));
    EXPECT_EQ(loop->mFactor, glm::vec3(1, 2, 0.5f));
}

TEST_F(AnimationTest, ZeroFactorNeverTurnsIntoNaN) {
    auto animation = makeAnimation({{1.0f, {1, 1, 1}}, {1.0f, {2, 2, 2}}});
    animation->setFactor({0, 1, 1});
    // After the factor 0 the original x of 2 is gone, and dividing the old factor out again would
    // be 0 / 0. The axis has to stay 0.
    animation->setFactor({3, 1, 1});
    EXPECT_EQ(animation->mKeyframes[1]->mValue, glm::vec3(0, 2, 2));
}

TEST_F(AnimationTest, CopyIsIndependentAndRestartsSpeedAndValue) {
    auto source = makeAnimation({{2.0f, kZero, &Keyframe::sinus}, {1.0f, kTen}});
    source->mName = "lift";
    source->mSpeed = 3.0f;
    source->mTime = 0.5f;
    source->setFactor({2, 1, 1});
    // Brings the source to 0.5 + 3 * 0.25 = 1.25 s, inside its first keyframe, so its value is no
    // longer zero and the reset value of the copy can be told apart.
    source->update(0.25f);

    Animation copy(*source);
    EXPECT_EQ(copy.mName, "lift copy");
    EXPECT_EQ(copy.mSpeed, 1.0f);
    EXPECT_EQ(copy.mValue, kZero);
    EXPECT_EQ(copy.mFactor, glm::vec3(2, 1, 1));
    EXPECT_FLOAT_EQ(copy.mTime, source->mTime);
    EXPECT_FLOAT_EQ(copy.mTotal, 3.0f);
    ASSERT_EQ(copy.mKeyframes.size(), 2u);
    EXPECT_EQ(copy.mKeyframes[1]->mValue, glm::vec3(20, 0, 0)); // not rescaled
    EXPECT_EQ(copy.mKeyframes[0]->mInterpolation, &Keyframe::sinus);
    // The copy owns its keyframes, and its mCurrent must point into its own list; otherwise it
    // would still depend on the source's keyframes.
    EXPECT_NE(copy.mKeyframes[0], source->mKeyframes[0]);
    EXPECT_EQ(copy.mCurrent, copy.mKeyframes[0]);
    EXPECT_EQ(copy.mIndex, 1);

    copy.mKeyframes[1]->mValue = {1, 1, 1};
    EXPECT_EQ(source->mKeyframes[1]->mValue, glm::vec3(20, 0, 0));
}

TEST_F(AnimationTest, CopyOfAccumulatedSingleKeyframeStartsFromTheKeyframe) {
    auto source = makeAnimation({{1.0f, {0, 90, 0}}});
    // Leaves the source at 315 with 0.5 s of the third period gone. The copy takes over that time
    // but not the two finished periods, so it shows 90 + 45 = 135.
    source->update(2.5f);
    Animation copy(*source);
    copy.update(0.0f); // the copied time 0.5 s into the first period
    expectNear(copy.mValue, {0, 135, 0}, 1e-3f);
}

TEST_F(AnimationTest, ExplicitProgressAlongTheSegment) {
    auto animation = makeAnimation<ExplicitAnimation>({{1.0f, kZero}, {1.0f, {0, 10, 0}}});
    animation->mMin = {0, 0, 0};
    animation->mMax = {10, 0, 0};
    // Has to follow any change of mMin or mMax, because the planes and the length used by
    // updateFromPosition are set up here.
    animation->setSegment();
    // Only the part of the position along the segment counts: {4, 0, 7} gives 0.4 whatever its z.
    // Positions before the start or past the end are held at 0 and 1.
    const std::pair<glm::vec3, float> cases[] = {
        {{-3, 5, 0}, 0.0f}, {{4, 0, 7}, 0.4f},   {{12, 0, 0}, 1.0f},
        {{0, 0, 0}, 0.0f},  {{10, -2, 0}, 1.0f},
    };
    for (const auto& [position, progress] : cases) {
        animation->updateFromPosition(position);
        EXPECT_NEAR(animation->mProgress, progress, 1e-6f);
        expectNear(animation->mValue, {0, 10 * progress, 0}, 1e-5f);
    }
}

// Position-driven motion runs between the first two keyframes only, so the 99 of the third must
// never appear. Under integer, progress 0.9 still gives the first value, and only reaching the end
// switches to the second.
TEST_F(AnimationTest, ExplicitUsesTheFirstKeyframesInterpolation) {
    auto animation = makeAnimation<ExplicitAnimation>(
        {{1.0f, kZero, &Keyframe::integer}, {1.0f, kTen}, {1.0f, {99, 0, 0}}});
    animation->mMax = {1, 0, 0};
    animation->setSegment();
    animation->updateFromPosition({0.9f, 0, 0});
    EXPECT_EQ(animation->mValue, kZero);
    animation->updateFromPosition({1.5f, 0, 0});
    EXPECT_EQ(animation->mValue, kTen);
}

TEST_F(AnimationTest, ExplicitWithZeroLengthStepsAtThePoint) {
    auto animation = makeAnimation<ExplicitAnimation>({{1.0f, kZero}, {1.0f, kTen}});
    animation->mMin = {0, 0, 5};
    animation->mMax = {0, 0, 10};
    // This first call is needed: it gives the animation the +z direction that the next call, with
    // both ends at z = 10, cannot work out from a segment without length.
    animation->setSegment();
    animation->mMin = {0, 0, 10};
    animation->setSegment(); // the point at z = 10, keeping the +z direction
    const std::pair<float, float> cases[] = {{9.0f, 0.0f}, {10.0f, 1.0f}, {11.0f, 1.0f}};
    for (const auto& [z, progress] : cases) {
        animation->updateFromPosition({3, 3, z});
        EXPECT_EQ(animation->mProgress, progress) << "z = " << z;
        // Dividing by the length of 0 would give NaN or infinity here; progress has to step from 0
        // to 1 at the point instead.
        EXPECT_TRUE(std::isfinite(animation->mValue.x));
    }

    auto fresh = makeAnimation<ExplicitAnimation>({{1.0f, kZero}, {1.0f, kTen}});
    fresh->mMax = fresh->mMin;
    fresh->setSegment(); // no earlier direction: the default diagonal
    fresh->updateFromPosition({-1, -1, -1});
    EXPECT_EQ(fresh->mProgress, 0.0f);
    fresh->updateFromPosition({1, 1, 1});
    EXPECT_EQ(fresh->mProgress, 1.0f);
}

// Without two keyframes there is nothing to blend, and unlike a timed animation without keyframes
// this is not reported as an error.
TEST_F(AnimationTest, ExplicitWithFewerThanTwoKeyframesKeepsItsValue) {
    for (size_t count : {0u, 1u}) {
        auto animation = std::make_shared<ExplicitAnimation>();
        for (size_t i = 0; i < count; ++i) {
            auto keyframe = std::make_shared<Keyframe>();
            keyframe->mValue = kTen;
            animation->addKeyframe(keyframe);
        }
        animation->mValue = {1, 2, 3};
        animation->updateFromPosition({0.5f, 0.5f, 0.5f});
        EXPECT_EQ(animation->mValue, glm::vec3(1, 2, 3));
    }
    EXPECT_EQ(console.err(), "");
}

TEST_F(AnimationTest, ExplicitRefusesTimeOnceAndKeepsItsState) {
    auto animation = makeAnimation<ExplicitAnimation>({{1.0f, kZero}, {1.0f, kTen}});
    animation->updateFromPosition({0.5f, 0.5f, 0.5f});
    const glm::vec3 value = animation->mValue;
    animation->update(1.0f);
    // Calling through the base type must reach the same refusal, since code holding an Animation
    // reference cannot know which kind it has. Two calls still give one line of output.
    Animation& asBase = *animation;
    asBase.update(1.0f);
    EXPECT_EQ(console.err(), "Error: ExplicitAnimation: Update with float value not supported.\n");
    EXPECT_EQ(animation->mValue, value);
    EXPECT_EQ(animation->mTime, 0.0f);
}

TEST_F(AnimationTest, ExplicitCopyTakesTheSegmentAndDropsTheName) {
    auto source = makeAnimation<ExplicitAnimation>({{1.0f, kZero}, {1.0f, kTen}});
    source->mName = "gate";
    source->mMin = {0, 0, 0};
    source->mMax = {0, 0, 10};
    source->setSegment();
    source->mSpeed = 4.0f;
    source->mTime = 2.0f;
    // Sets the progress to 0.5 before copying, so the copy's progress can be told from a fresh
    // start.
    source->updateFromPosition({0, 0, 5});

    auto copy = ExplicitAnimation::copyOf(*source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mName, "");
    EXPECT_EQ(copy->mSpeed, 1.0f);
    EXPECT_EQ(copy->mTime, 2.0f);
    EXPECT_EQ(copy->mMax, glm::vec3(0, 0, 10));
    EXPECT_EQ(copy->mStartPlane, source->mStartPlane);
    EXPECT_EQ(copy->mEndPlane, source->mEndPlane);
    EXPECT_EQ(copy->mLength, 10.0f);
    EXPECT_EQ(copy->mProgress, 0.5f);
    EXPECT_NE(copy->mKeyframes[1], source->mKeyframes[1]);
    // Works without another setSegment, because the planes and length came along: z = 2 of 10
    // gives progress 0.2 and the value 2.
    copy->updateFromPosition({0, 0, 2});
    expectNear(copy->mValue, {2, 0, 0}, 1e-5f);
}

TEST_F(AnimationTest, ExplicitCopyOfPlainAnimationIsRefused) {
    auto plain = makeAnimation({{1.0f, kZero}, {1.0f, kTen}});
    // The argument may be any Animation, so the kind is checked at run time and a null result has
    // to be expected by callers.
    EXPECT_EQ(ExplicitAnimation::copyOf(*plain), nullptr);
    // The plain copy of an explicit animation is an ordinary timed animation.
    auto explicitSource = makeAnimation<ExplicitAnimation>({{1.0f, kZero}, {1.0f, kTen}});
    explicitSource->mName = "gate";
    // Copying into a plain Animation keeps the keyframes but loses the position-driven behaviour,
    // so update accepts time again: 0.5 s of the 1 s keyframe gives 5.
    Animation timed(*explicitSource);
    timed.update(0.5f);
    EXPECT_EQ(timed.mName, "gate copy");
    expectNear(timed.mValue, {5, 0, 0}, 1e-5f);
}
