#include "render/QualityAdapter.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const RenderQuality kBest{1.0f, 2048, 4};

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

TEST(QualityAdapterTest, LevelsGoFromTheSettingsDownThroughScaleShadowsAndFiltering) {
    const QualityAdapter adapter(30.0f, kBest);
    const std::vector<RenderQuality>& levels = adapter.levels();
    ASSERT_EQ(levels.size(), 9u + 2u + 2u);
    EXPECT_EQ(levels.front(), kBest);
    EXPECT_EQ(levels[8], (RenderQuality{0.25f, 2048, 4}));
    EXPECT_EQ(levels[10], (RenderQuality{0.25f, 512, 4}));
    EXPECT_EQ(levels.back(), (RenderQuality{0.25f, 512, 1}));
    EXPECT_EQ(adapter.quality(), kBest) << "it starts at the settings' quality";

    // A lower setting is the best it ever uses; a map already small is not made smaller.
    const QualityAdapter modest(30.0f, {0.6f, 512, 1});
    EXPECT_EQ(modest.levels().front(), (RenderQuality{0.6f, 512, 1}));
    EXPECT_EQ(modest.levels().size(), 6u); // 0.6, 0.5, 0.42, 0.35, 0.3, 0.25
}

struct AdaptCase {
    const char* name;
    FrameModel model;
    float seconds;
    RenderQuality settled;
    int maxChanges;   // over the whole run
    float quietAfter; // no change after this many seconds
};

TEST(QualityAdapterTest, SettlesOnTheBestLevelThatHoldsTheTarget) {
    const AdaptCase cases[] = {
        // 0.25 s at full size: one jump to the scale that fits, then it stays.
        {"slow pixels", pixels(0.005f, 0.25f), 60.0f, {0.3f, 2048, 4}, 1, 3.0f},
        // Already fast enough: nothing changes.
        {"fast", pixels(0.002f, 0.02f), 30.0f, kBest, 0, 0.0f},
        // Even the smallest scale is too slow: shadows, then filtering, one step at a time.
        {"fixed cost",
         [](const RenderQuality& q, int) {
             return 0.015f + 0.02f * static_cast<float>(q.shadowSize) / 2048.0f +
                    0.002f * static_cast<float>(q.anisotropy);
         },
         60.0f,
         {0.25f, 1024, 4},
         5,
         5.0f},
        // Slower than anything can fix: the lowest level and no further.
        {"hopeless",
         [](const RenderQuality&, int) { return 1.0f; },
         60.0f,
         {0.25f, 512, 1},
         5,
         35.0f},
        // Noise around a level that fits, and a one-second stall now and then: no flicker.
        {"noisy",
         [](const RenderQuality& q, int frame) {
             const float base = 0.004f + 0.1f * q.renderScale * q.renderScale;
             if (frame % 97 == 50) {
                 return 1.0f;
             }
             return base * (frame % 3 == 0 ? 1.15f : frame % 3 == 1 ? 0.9f : 1.0f);
         },
         90.0f,
         {0.5f, 2048, 4},
         1,
         3.0f},
    };
    for (const AdaptCase& c : cases) {
        SCOPED_TRACE(c.name);
        Playback run(30.0f, kBest);
        run.play(c.model, c.seconds);
        EXPECT_EQ(run.adapter.quality(), c.settled)
            << run.adapter.quality().renderScale << " " << run.adapter.quality().shadowSize << " "
            << run.adapter.quality().anisotropy;
        EXPECT_LE(static_cast<int>(run.changes.size()), c.maxChanges);
        EXPECT_EQ(run.changesAfter(c.quietAfter), 0);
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
         {0.5f, 2048, 4}},
        // Filtering costs a software renderer far more than the frame suggests: at 0.25 with
        // the smallest map, 19.5 ms without it and 35.5 ms with it (as measured on llvmpipe).
        {"filtering",
         [](const RenderQuality& q, int) {
             return 0.0195f + 0.4f * (q.renderScale * q.renderScale - 0.0625f) +
                    0.004f * static_cast<float>(q.shadowSize / 512 - 1) +
                    (q.anisotropy > 1 ? 0.016f : 0.0f);
         },
         {0.25f, 512, 1}},
    };
    for (const CliffCase& c : cases) {
        SCOPED_TRACE(c.name);
        Playback run(30.0f, kBest);
        run.play(c.model, 150.0f);
        EXPECT_EQ(run.adapter.quality(), c.settled);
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
        EXPECT_LE(run.changes.size(), 8u);
        EXPECT_EQ(run.changesAfter(10.0f), 0);
        // Once the frame has room for the cost, the better level comes back.
        run.play(pixels(0.001f, 0.005f), 60.0f);
        EXPECT_EQ(run.adapter.quality(), kBest);
    }
}

TEST(QualityAdapterTest, RecoversUpwardsStepByStepOnceTheLoadIsGone) {
    Playback run(30.0f, kBest);
    const FrameModel heavy = [](const RenderQuality& q, int) {
        return 0.5f * q.renderScale * q.renderScale + 0.002f * static_cast<float>(q.anisotropy) +
               0.02f * static_cast<float>(q.shadowSize) / 2048.0f;
    };
    run.play(heavy, 20.0f);
    EXPECT_LT(run.adapter.quality().renderScale, 0.5f);
    const std::size_t low = run.adapter.level();
    const std::size_t before = run.changes.size();
    run.play(pixels(0.001f, 0.01f), 60.0f);
    EXPECT_EQ(run.adapter.quality(), kBest);
    EXPECT_EQ(run.changes.size() - before, low) << "one level per step up";
}

TEST(QualityAdapterTest, ChangeLineNamesTheNewLevelAndWhy) {
    QualityAdapter adapter(30.0f, kBest);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(adapter.addFrame(0.125f)) << "a window needs five frames";
    }
    ASSERT_TRUE(adapter.addFrame(0.125f));
    EXPECT_EQ(adapter.describe(), "Render quality: scale 0.42, shadow size 2048, anisotropy 4 "
                                  "(frame 125.0 ms, target 33.3 ms)");
    // The first frame after a change pays for the rebuild and is not counted.
    EXPECT_FALSE(adapter.addFrame(5.0f));
}

} // namespace
