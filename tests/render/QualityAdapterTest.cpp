#include "render/QualityAdapter.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The shipped settings: full scale, 4 samples, a 2048 map, anisotropy 4, two blur pass pairs.
const RenderQuality kBest{1.0f, 4, 2048, 4, 2};

std::string text(const RenderQuality& q) {
    return std::to_string(q.renderScale) + " samples " + std::to_string(q.samples) + " shadow " +
           std::to_string(q.shadowSize) + " aniso " + std::to_string(q.anisotropy) + " blur " +
           std::to_string(q.blurAmount) + (q.surfaceDetail ? "" : " plain");
}

// The lowest detail at `scale`: what the adapter holds once it lowers the scale.
RenderQuality lowest(float scale) {
    return {scale, 1, 512, 1, 1, false};
}

// `levels`, then the lowest detail at each of the adapter's scales from `from` down.
std::vector<RenderQuality> thenScales(std::vector<RenderQuality> levels, float from) {
    for (const float scale : {1.0f, 0.85f, 0.7f, 0.6f, 0.5f, 0.42f, 0.35f, 0.3f, 0.25f}) {
        if (scale <= from) {
            levels.push_back(lowest(scale));
        }
    }
    return levels;
}

// Seconds a frame takes at a quality, standing in for the renderer.
using FrameModel = std::function<float(const RenderQuality&, int frame)>;

// Pixel work that grows with the square of the render scale, plus a fixed part.
FrameModel pixels(float fixed, float atFullScale) {
    return [=](const RenderQuality& q, int) {
        return fixed + atFullScale * q.renderScale * q.renderScale;
    };
}

struct Change {
    float at; // seconds since the start
    RenderQuality quality;
    std::size_t level;
};

// Feeds `seconds` worth of frames from `model` and records every change.
struct Playback {
    QualityAdapter adapter;
    float clock = 0.0f;
    int frame = 0;
    std::vector<Change> changes;

    Playback(float fps, const RenderQuality& best) : adapter(fps, best) {}
    void play(const FrameModel& model, float seconds) {
        const float end = clock + seconds;
        while (clock < end) {
            const float frameTime = model(adapter.quality(), frame++);
            clock += frameTime;
            if (adapter.addFrame(frameTime)) {
                changes.push_back({clock, adapter.quality(), adapter.level()});
            }
        }
    }
    int changesAfter(float seconds) const {
        int count = 0;
        for (const Change& c : changes) {
            count += c.at > seconds ? 1 : 0;
        }
        return count;
    }
};

struct LadderCase {
    const char* name;
    RenderQuality best;
    std::vector<RenderQuality> levels;
};

TEST(QualityAdapterTest, LevelsGiveUpFilteringSamplesBlurAndShadowsBeforeTheScale) {
    const LadderCase cases[] = {
        {"shipped", kBest,
         thenScales({kBest,
                     {1.0f, 4, 2048, 2, 2},
                     {1.0f, 4, 2048, 1, 2},
                     {1.0f, 2, 2048, 1, 2},
                     {1.0f, 1, 2048, 1, 2},
                     {1.0f, 1, 2048, 1, 1},
                     {1.0f, 1, 1024, 1, 1},
                     {1.0f, 1, 512, 1, 1}},
                    1.0f)},
        // A lower setting is the best it ever uses; nothing already at its lowest is lowered.
        {"modest", {0.6f, 1, 512, 1, 1}, thenScales({{0.6f, 1, 512, 1, 1}}, 0.6f)},
        // Odd values halve with integer division; no blur stays none; a scale below the
        // smallest is taken as the smallest.
        {"odd",
         {0.1f, 3, 1500, 3, 0},
         {{0.25f, 3, 1500, 3, 0},
          {0.25f, 3, 1500, 1, 0},
          {0.25f, 1, 1500, 1, 0},
          {0.25f, 1, 750, 1, 0},
          {0.25f, 1, 750, 1, 0, false}}},
    };
    for (const LadderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QualityAdapter adapter(30.0f, c.best);
        const std::vector<RenderQuality>& levels = adapter.levels();
        ASSERT_EQ(levels.size(), c.levels.size());
        for (std::size_t i = 0; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i], c.levels[i]) << i << ": " << text(levels[i]);
        }
        EXPECT_EQ(adapter.quality(), c.levels.front()) << "it starts at the settings' quality";
    }
}

struct AdaptCase {
    const char* name;
    FrameModel model;
    float seconds;
    RenderQuality settled;
    int maxChanges;   // over the whole run
    float quietAfter; // no change after this many seconds
};

// A software renderer at 1280 x 720, shaped after what was measured there: multisampling and
// filtering cost a large share of every pixel, the blur and the surface detail a little, the
// shadow pass a fixed part.
float software(const RenderQuality& q, int) {
    const float perPixel = 0.024f + (q.samples > 1 ? 0.05f : 0.0f) +
                           (q.surfaceDetail ? 0.005f : 0.0f) +
                           0.03f * std::log2(static_cast<float>(q.anisotropy)) +
                           0.012f * static_cast<float>(q.blurAmount);
    return 0.003f + 0.004f * static_cast<float>(q.shadowSize) / 1024.0f +
           perPixel * q.renderScale * q.renderScale;
}

TEST(QualityAdapterTest, SettlesOnTheBestLevelThatHoldsTheTarget) {
    const AdaptCase cases[] = {
        // Five times too slow: everything but the scale in one step, then one jump to the scale
        // that fits.
        {"software renderer", software, 60.0f, lowest(0.7f), 2, 3.0f},
        // Only the pixels cost: the other settings go without a gain, then one jump.
        {"slow pixels", pixels(0.005f, 0.25f), 60.0f, lowest(0.3f), 2, 4.0f},
        // Already fast enough: nothing changes.
        {"fast", pixels(0.002f, 0.02f), 30.0f, kBest, 0, 0.0f},
        // Less than twice too slow, and fits once the shadow map is halved: one step at a time
        // (filtering twice, samples twice, blur, shadow map), and the scale stays whole.
        {"fixed cost",
         [](const RenderQuality& q, int) {
             return 0.015f + 0.02f * static_cast<float>(q.shadowSize) / 2048.0f +
                    0.002f * static_cast<float>(q.anisotropy);
         },
         60.0f,
         {1.0f, 1, 1024, 1, 1},
         6,
         8.0f},
        // Slower than anything can fix: the lowest level and no further.
        {"hopeless", [](const RenderQuality&, int) { return 1.0f; }, 60.0f, lowest(0.25f), 2,
         15.0f},
        // Noise around a level that fits, and a one-second stall now and then: no flicker.
        {"noisy",
         [](const RenderQuality& q, int frame) {
             const float base =
                 0.004f + (0.06f + (q.samples > 1 ? 0.04f : 0.0f)) * q.renderScale * q.renderScale;
             if (frame % 97 == 50) {
                 return 1.0f;
             }
             return base * (frame % 3 == 0 ? 1.15f : frame % 3 == 1 ? 0.9f : 1.0f);
         },
         90.0f, lowest(0.6f), 2, 3.0f},
    };
    for (const AdaptCase& c : cases) {
        SCOPED_TRACE(c.name);
        Playback run(30.0f, kBest);
        run.play(c.model, c.seconds);
        EXPECT_EQ(run.adapter.quality(), c.settled) << text(run.adapter.quality());
        EXPECT_LE(static_cast<int>(run.changes.size()), c.maxChanges);
        EXPECT_EQ(run.changesAfter(c.quietAfter), 0);
        // The scale goes down only once everything else is at its lowest.
        for (const Change& change : run.changes) {
            if (change.quality.renderScale < kBest.renderScale) {
                EXPECT_EQ(change.quality, lowest(change.quality.renderScale))
                    << text(change.quality);
            }
        }
    }
}

struct CliffCase {
    const char* name;
    FrameModel model;
    RenderQuality settled;
};

TEST(QualityAdapterTest, AStepUpThatCannotBeHeldIsNotTriedAgainWhileThereIsNoRoomForIt) {
    const CliffCase cases[] = {
        // Scale 0.6 and above fall off a cliff that the pixel estimate cannot see.
        {"scale",
         [](const RenderQuality& q, int) { return q.renderScale > 0.55f ? 0.040f : 0.018f; },
         lowest(0.5f)},
        // A software renderer stores 4 samples when 2 are asked for: 2 cost what 4 do, far more
        // than the frame suggests (18 ms with 1 sample, 38 ms with 2).
        {"samples",
         [](const RenderQuality& q, int) { return 0.018f + (q.samples > 1 ? 0.020f : 0.0f); },
         {1.0f, 1, 2048, 1, 2}},
    };
    for (const CliffCase& c : cases) {
        SCOPED_TRACE(c.name);
        Playback run(30.0f, kBest);
        run.play(c.model, 150.0f);
        EXPECT_EQ(run.adapter.quality(), c.settled) << text(run.adapter.quality());
        // The way down, one try up and its way back, then quiet for good: the growing wait alone
        // let it bounce again and again (24 changes in two minutes for the scale cliff).
        std::string trace;
        int ups = 0;
        for (std::size_t i = 0; i < run.changes.size(); ++i) {
            ups += i > 0 && run.changes[i].level < run.changes[i - 1].level ? 1 : 0;
            trace += std::to_string(run.changes[i].at) +
                     "s: " + std::to_string(run.changes[i].level) + "\n";
        }
        SCOPED_TRACE(trace);
        EXPECT_LE(ups, 1);
        EXPECT_LE(run.changes.size(), 12u);
        EXPECT_EQ(run.changesAfter(20.0f), 0);
        // Once the frame has room for the cost, the better level comes back.
        run.play(pixels(0.001f, 0.005f), 60.0f);
        EXPECT_EQ(run.adapter.quality(), kBest);
    }
}

// At 8 frames a second, with frames of at least 0.1 s, a window is five frames. A window a little
// over the target is waited out; one clearly over, or a little over with another of the two
// windows before it, steps down. Frames of 0.11 s fit without room to rise.
TEST(QualityAdapterTest, ALittleOverOnceIsWaitedOutButNotTwiceInThreeOrFarOver) {
    constexpr float over = 0.135f, fits = 0.11f, clearly = 0.16f;
    struct Case {
        const char* name;
        std::vector<float> windows; // each window's frame time, then frames that fit
        std::size_t level;
    };
    const Case cases[] = {
        {"once a little over", {over}, 0},
        {"twice running a little over", {over, over}, 1},
        // At the target's frame time, windows fall either side of it.
        {"a little over every other window", {over, fits, over}, 1},
        {"a little over now and then", {over, fits, fits, over, fits, fits, over}, 0},
        {"once clearly over", {clearly}, 1},
        {"a little over, then clearly", {over, clearly}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Playback run(8.0f, kBest);
        std::vector<float> frames;
        for (const float frame : c.windows) {
            frames.insert(frames.end(), QualityAdapter::kWindowFrames, frame);
        }
        run.play(
            [&](const RenderQuality&, int frame) {
                return frame < static_cast<int>(frames.size()) ? frames[std::size_t(frame)] : fits;
            },
            10.0f);
        EXPECT_EQ(run.adapter.level(), c.level);
        EXPECT_EQ(run.changes.size(), c.level);
    }
}

TEST(QualityAdapterTest, RecoversUpwardsStepByStepOnceTheLoadIsGone) {
    Playback run(30.0f, kBest);
    const FrameModel heavy = [](const RenderQuality& q, int) {
        return 0.5f * q.renderScale * q.renderScale + 0.002f * static_cast<float>(q.anisotropy) +
               0.02f * static_cast<float>(q.shadowSize) / 2048.0f;
    };
    run.play(heavy, 40.0f);
    EXPECT_LT(run.adapter.quality().renderScale, 0.5f);
    const std::size_t low = run.adapter.level();
    const std::size_t before = run.changes.size();
    run.play(pixels(0.001f, 0.01f), 60.0f);
    EXPECT_EQ(run.adapter.quality(), kBest);
    EXPECT_EQ(run.changes.size() - before, low) << "one level per step up";
}

struct CeilingCase {
    const char* name;
    FrameModel before;    // brings the adapter to where the player chooses
    RenderQuality chosen; // the settings after the player's choice
    RenderQuality now;    // the quality right after it
    bool changed;
};

// A player's F6 or F10 choice is the new ceiling: applied at once where the adapter still holds
// that setting, never exceeded afterwards, and not undone at the adapter's next change.
TEST(QualityAdapterTest, APlayersChoiceBecomesTheCeilingOfItsSetting) {
    const FrameModel fast = pixels(0.001f, 0.005f);
    const CeilingCase cases[] = {
        {"filtering off at the top", fast, {1.0f, 4, 2048, 1, 2}, {1.0f, 4, 2048, 1, 2}, true},
        {"filtering raised at the top", fast, {1.0f, 4, 2048, 16, 2}, {1.0f, 4, 2048, 16, 2}, true},
        // Filtering was already given up: the choice waits until there is room for it.
        {"filtering raised low down", software, {1.0f, 4, 2048, 8, 2}, lowest(0.7f), false},
        {"samples off at the top", fast, {1.0f, 1, 2048, 4, 2}, {1.0f, 1, 2048, 4, 2}, true},
    };
    for (const CeilingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Playback run(30.0f, kBest);
        run.play(c.before, 30.0f);
        EXPECT_EQ(run.adapter.setBest(c.chosen), c.changed);
        EXPECT_EQ(run.adapter.quality(), c.now) << text(run.adapter.quality());
        EXPECT_EQ(run.adapter.levels().front(), c.chosen);
        // Load that comes and goes: never above the choice, and back at it when there is room.
        run.play(software, 30.0f);
        run.play(fast, 60.0f);
        for (const Change& change : run.changes) {
            EXPECT_TRUE(change.quality.atMost(c.chosen)) << text(change.quality);
        }
        EXPECT_EQ(run.adapter.quality(), c.chosen) << text(run.adapter.quality());
    }
}

TEST(QualityAdapterTest, ChangeLineNamesEverySettingTheAdapterSets) {
    QualityAdapter adapter(30.0f, kBest);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(adapter.addFrame(0.125f)) << "a window needs five frames";
    }
    ASSERT_TRUE(adapter.addFrame(0.125f));
    // Almost four times the target: everything but the scale goes in one step.
    EXPECT_EQ(
        adapter.describe(),
        "Render quality: scale 1.00, samples 1, shadow size 512, anisotropy 1, blur amount 1, "
        "surface detail off (frame 125.0 ms, target 33.3 ms)");
    // The first frame after a change pays for the rebuild and is not counted.
    EXPECT_FALSE(adapter.addFrame(5.0f));
    // Then the scale.
    while (adapter.quality().renderScale == 1.0f) {
        adapter.addFrame(0.125f);
    }
    EXPECT_EQ(
        adapter.describe(),
        "Render quality: scale 0.42, samples 1, shadow size 512, anisotropy 1, blur amount 1, "
        "surface detail off (frame 125.0 ms, target 33.3 ms)");
}

} // namespace
