/*
 * Feeds AnimationReader small JSON entries and compares the animations it puts on the objects, the
 * map of named definitions and the error text. Entries go through one reader in list order, so a
 * definition has to stand before the entries that use its name. A parametrised suite covers single
 * keyframes, and the tests after it cover tuning keys, named copies, position-driven animations
 * and factors. The last test also updates an object to check the place reached in a long loop.
 * Tests that compare error text create their ConsoleCapture before loading, since the errors are
 * written during the load.
 */
#include "level/AnimationReader.h"
#include "level/JsonRead.h"
#include "scene/Animation.h"
#include "scene/ExplicitAnimation.h"
#include "scene/GameObject.h"
#include "scene/Keyframe.h"
#include "support/ConsoleCapture.h"

#include "ParseJson.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Reads a list of entries as the objects reader would, one object per entry.
struct Fixture {
    // Declared before reader, which is built on it and adds definitions to it during a load;
    // members are initialised in the order of declaration.
    std::map<std::string, std::shared_ptr<Animation>> named;
    AnimationReader reader{named};
    JsonRead read{"fixture.json"};
    std::vector<std::shared_ptr<GameObject>> objects;

    void load(const std::string& entriesJson) {
        const Json::Value entries = parse(entriesJson);
        for (const Json::Value& entry : entries) {
            // An object is added even when its entry yields no animation, so objects[i] belongs to
            // entry i.
            auto object = std::make_shared<GameObject>();
            reader.readAnimations(object, entry, read);
            objects.push_back(object);
        }
    }
};

// One entry with a single keyframe and what must come of it. The label becomes part of the test's
// name, so it has to be unique and free of spaces and punctuation.
struct KeyframeCase {
    const char* label;
    const char* entry;
    glm::vec3 value;
    float duration;
    Keyframe::Interpolation interpolation;
    const char* error; // expected console error, empty for none
};

class KeyframeElements : public ::testing::TestWithParam<KeyframeCase> {};

TEST_P(KeyframeElements, BuildOneKeyframe) {
    const KeyframeCase& c = GetParam();
    ConsoleCapture console;
    Fixture fixture;
    fixture.load(std::string("[") + c.entry + "]");
    const auto& object = *fixture.objects[0];
    std::shared_ptr<Animation> animation = object.mPositionAnimation   ? object.mPositionAnimation
                                           : object.mRotationAnimation ? object.mRotationAnimation
                                                                       : object.mScaleAnimation;
    ASSERT_TRUE(animation);
    ASSERT_EQ(animation->mKeyframes.size(), 1u);
    const Keyframe& keyframe = *animation->mKeyframes[0];
    // An exact comparison: 180 degrees must convert to the very float in kPi.
    EXPECT_EQ(keyframe.mValue, c.value);
    EXPECT_EQ(keyframe.mDuration, c.duration);
    EXPECT_EQ(keyframe.mInterpolation, c.interpolation);
    EXPECT_EQ(console.err(), c.error);
}

const float kPi = 3.14159265358979f;

// Missing or unusable keys leave the defaults: value 0, duration 1, linear. A duration of -2 is
// taken as 2, while 0 stays 0. A wrong kind, such as the text "2" for a duration or a bare 5 for a
// position, is passed over in silence. A text among the numbers of an array drops the whole value,
// giving (0, 0, 0) and not (1, 0, 3), and logs an error. A two-element scale leaves z at 0.
// Interpolation names are case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    AnimationReader, KeyframeElements,
    ::testing::Values(
        KeyframeCase{"PositionAsWritten",
                     R"({"posanimation": [{"position": [0, 180, 0]}]})",
                     {0, 180, 0},
                     1.0f,
                     &Keyframe::linear,
                     ""},
        KeyframeCase{"RotationInRadians",
                     R"({"rotanimation": [{"rotation": [0, 180, 0]}]})",
                     {0, kPi, 0},
                     1.0f,
                     &Keyframe::linear,
                     ""},
        KeyframeCase{"ScaleAsWritten",
                     R"({"scaleanimation": [{"scale": [0.5, 2]}]})",
                     {0.5f, 2, 0},
                     1.0f,
                     &Keyframe::linear,
                     ""},
        KeyframeCase{"OtherKindsIgnored",
                     R"({"scaleanimation": [{"position": [1, 2, 3], "rotation": [4, 5, 6]}]})",
                     {0, 0, 0},
                     1.0f,
                     &Keyframe::linear,
                     ""},
        KeyframeCase{"NegativeDuration",
                     R"({"posanimation": [{"duration": -2}]})",
                     {0, 0, 0},
                     2.0f,
                     &Keyframe::linear,
                     ""},
        KeyframeCase{"ZeroDuration",
                     R"({"posanimation": [{"duration": 0}]})",
                     {0, 0, 0},
                     0.0f,
                     &Keyframe::linear,
                     ""},
        KeyframeCase{"TextDuration",
                     R"({"posanimation": [{"duration": "2"}]})",
                     {0, 0, 0},
                     1.0f,
                     &Keyframe::linear,
                     ""},
        KeyframeCase{"Sinus",
                     R"({"posanimation": [{"interpolation": "sinus"}]})",
                     {0, 0, 0},
                     1.0f,
                     &Keyframe::sinus,
                     ""},
        KeyframeCase{"Integer",
                     R"({"posanimation": [{"interpolation": "integer"}]})",
                     {0, 0, 0},
                     1.0f,
                     &Keyframe::integer,
                     ""},
        KeyframeCase{"CapitalisedStaysLinear",
                     R"({"posanimation": [{"interpolation": "Integer"}]})",
                     {0, 0, 0},
                     1.0f,
                     &Keyframe::linear,
                     ""},
        KeyframeCase{"InterpolationNotText",
                     R"({"posanimation": [{"interpolation": 2}]})",
                     {0, 0, 0},
                     1.0f,
                     &Keyframe::linear,
                     ""},
        KeyframeCase{"TextInValue",
                     R"({"posanimation": [{"position": [1, "2", 3]}]})",
                     {0, 0, 0},
                     1.0f,
                     &Keyframe::linear,
                     "Error: Level loader: \"position\" holds an element that is not a number in: "
                     "fixture.json\n"},
        KeyframeCase{"ValueNotArray",
                     R"({"posanimation": [{"position": 5}]})",
                     {0, 0, 0},
                     1.0f,
                     &Keyframe::linear,
                     ""}),
    [](const auto& info) { return info.param.label; });

TEST(AnimationReader, EmptyListGivesNoAnimationAndNoName) {
    Fixture fixture;
    // With no keyframe in the list nothing is built, and the name "n" is not registered either.
    fixture.load(R"([{"posanimation": [], "posaniname": "n", "posanispeed": 2}])");
    EXPECT_FALSE(fixture.objects[0]->mPositionAnimation);
    EXPECT_TRUE(fixture.named.empty());
}

TEST(AnimationReader, KeyframeThatIsNotAnObjectIsSkippedWithAnError) {
    ConsoleCapture console;
    Fixture fixture;
    // The 7 is dropped and the keyframe after it moves up, so index 1 of the result holds (2, 0,
    // 0). The message counts positions in the JSON list from 0, hence "Keyframe 1".
    fixture.load(R"([{"posanimation": [{"position": [1, 0, 0]}, 7, {"position": [2, 0, 0]}]}])");
    const auto& animation = fixture.objects[0]->mPositionAnimation;
    ASSERT_TRUE(animation);
    ASSERT_EQ(animation->mKeyframes.size(), 2u);
    EXPECT_EQ(animation->mKeyframes[1]->mValue, glm::vec3(2, 0, 0));
    EXPECT_EQ(console.err(),
              "Error: Level loader: Keyframe 1 of \"posanimation\" is not a JSON object in: "
              "fixture.json\n");
}

TEST(AnimationReader, TuningKeysOfADefinition) {
    Fixture fixture;
    fixture.load(R"([{"rotanimation": [{"rotation": [0, 90, 0]}, {"rotation": [0, 0, 0]}],
                      "rotanioffset": 0.5, "rotanifactor": [2, 2, 2], "rotanispeed": 3,
                      "rotaniname": "spin"}])");
    const auto& animation = fixture.objects[0]->mRotationAnimation;
    ASSERT_TRUE(animation);
    EXPECT_FLOAT_EQ(animation->mTime, 0.5f);
    EXPECT_FLOAT_EQ(animation->mSpeed, 3.0f);
    EXPECT_EQ(animation->mFactor, glm::vec3(2.0f));
    // The factor is already applied to the stored keyframes: 90 degrees times 2 is 180, or kPi in
    // radians. mFactor still keeps the 2, so a later use can be scaled from the written values.
    EXPECT_FLOAT_EQ(animation->mKeyframes[0]->mValue.y, kPi);
    EXPECT_EQ(animation->mName, "spin");
    // The named entry is the very animation running on the defining object.
    EXPECT_EQ(fixture.named.at("spin"), animation);
}

TEST(AnimationReader, TuningKeysOfWrongKindAreIgnored) {
    ConsoleCapture console;
    Fixture fixture;
    // Text for the offset, a bare number for the factor and a boolean for the speed leave the
    // defaults in place without a message. An empty name counts as no name.
    fixture.load(R"([{"posanimation": [{"position": [1, 0, 0]}], "posanioffset": "1",
                      "posanifactor": 2, "posanispeed": true, "posaniname": ""}])");
    const auto& animation = fixture.objects[0]->mPositionAnimation;
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->mTime, 0.0f);
    EXPECT_EQ(animation->mSpeed, 1.0f);
    EXPECT_EQ(animation->mFactor, glm::vec3(1.0f));
    EXPECT_TRUE(fixture.named.empty());
    EXPECT_EQ(console.err(), "");
}

TEST(AnimationReader, NamedUsesGetIndependentCopies) {
    Fixture fixture;
    fixture.load(R"([
        {"posanimation": [{"position": [0, 1, 0]}, {"position": [0, 3, 0], "duration": 2}],
         "posaniname": "lift", "posanispeed": 2, "posanioffset": 0.25},
        {"posanimation": "lift"},
        {"posanimation": "lift", "posanispeed": 3, "posanioffset": 1},
        {"posanimation": "lift", "posanifactor": [1, 2, 1]}
    ])");
    const auto& definition = fixture.objects[0]->mPositionAnimation;
    const auto& plain = fixture.objects[1]->mPositionAnimation;
    const auto& faster = fixture.objects[2]->mPositionAnimation;
    const auto& scaled = fixture.objects[3]->mPositionAnimation;
    ASSERT_TRUE(plain && faster && scaled);
    // Both the animation and its keyframes must be new objects. With shared keyframes, the factor
    // of one use would change the values of the others.
    EXPECT_NE(plain, definition);
    EXPECT_NE(plain->mKeyframes[0], definition->mKeyframes[0]);
    EXPECT_EQ(plain->mName, "lift copy");
    // Speed is not inherited: the definition has 2, but a use that gives none runs at 1. The
    // offset is inherited, so this copy starts at 0.25.
    EXPECT_EQ(plain->mSpeed, 1.0f);
    EXPECT_EQ(plain->mTime, 0.25f);
    EXPECT_EQ(plain->mKeyframes.size(), 2u);
    EXPECT_EQ(plain->mKeyframes[1]->mDuration, 2.0f);
    EXPECT_EQ(faster->mSpeed, 3.0f);
    EXPECT_EQ(faster->mTime, 1.0f);
    // The factor doubles y in this copy, 3 * 2 = 6, while the definition keeps its 3.
    EXPECT_EQ(scaled->mKeyframes[1]->mValue, glm::vec3(0, 6, 0));
    EXPECT_EQ(definition->mKeyframes[1]->mValue, glm::vec3(0, 3, 0));
}

TEST(AnimationReader, UseFactorIsRelativeToTheWrittenValues) {
    Fixture fixture;
    fixture.load(R"([
        {"scaleanimation": [{"scale": [1, 1, 1]}], "scaleanifactor": [3, 3, 3],
         "scaleaniname": "pulse"},
        {"scaleanimation": "pulse", "scaleanifactor": [1, 2, 1]}
    ])");
    // The definition stores 1 * 3 = 3. The factor of a use replaces that 3 and is not multiplied
    // onto it, so y becomes 1 * 2 = 2 and not 3 * 2 = 6.
    EXPECT_EQ(fixture.objects[0]->mScaleAnimation->mKeyframes[0]->mValue, glm::vec3(3, 3, 3));
    EXPECT_EQ(fixture.objects[1]->mScaleAnimation->mKeyframes[0]->mValue, glm::vec3(1, 2, 1));
}

TEST(AnimationReader, NamedAnimationServesOtherTimeDrivenKinds) {
    Fixture fixture;
    fixture.load(R"([
        {"rotanimation": [{"rotation": [0, 180, 0]}], "rotaniname": "turn"},
        {"posanimation": "turn", "scaleanimation": "turn"}
    ])");
    const auto& object = *fixture.objects[1];
    ASSERT_TRUE(object.mPositionAnimation && object.mScaleAnimation);
    // Values are taken as stored: radians.
    EXPECT_FLOAT_EQ(object.mPositionAnimation->mKeyframes[0]->mValue.y, kPi);
    // Two keys of one entry that name the same definition still get separate copies.
    EXPECT_NE(object.mPositionAnimation, object.mScaleAnimation);
}

TEST(AnimationReader, UnknownNameIsLoggedOnceAndGivesNothing) {
    ConsoleCapture console;
    Fixture fixture;
    // The definition comes last, too late for the two uses before it. Both ask for the same
    // unknown name under different keys, yet one message is expected. Keep the name unique to this
    // test: if the record of reported names outlives a reader, an earlier use elsewhere would
    // swallow the message.
    fixture.load(R"([
        {"posanimation": "later-defined-in-reader-test"},
        {"rotanimation": "later-defined-in-reader-test"},
        {"posanimation": [{"position": [1, 0, 0]}], "posaniname": "later-defined-in-reader-test"}
    ])");
    EXPECT_FALSE(fixture.objects[0]->mPositionAnimation);
    EXPECT_FALSE(fixture.objects[1]->mRotationAnimation);
    EXPECT_EQ(console.err(),
              "Error: Level loader: Unknown animation: later-defined-in-reader-test\n");
}

TEST(AnimationReader, NumberAsAnimationKeyIsAName) {
    ConsoleCapture console;
    Fixture fixture;
    fixture.load(R"([
        {"posanimation": [{"position": [1, 0, 0]}], "posaniname": 42},
        {"rotanimation": 42}
    ])");
    // The number 42 becomes the text "42" both where it names a definition and where it refers to
    // one, so the two meet.
    ASSERT_TRUE(fixture.objects[1]->mRotationAnimation);
    EXPECT_EQ(fixture.objects[1]->mRotationAnimation->mName, "42 copy");
}

TEST(AnimationReader, ObjectAsAnimationKeyIsAnError) {
    ConsoleCapture console;
    Fixture fixture;
    fixture.load(R"([{"posanimation": {"position": [1, 0, 0]}, "rotaniname": ["a"],
                      "rotanimation": [{"rotation": [1, 0, 0]}]}])");
    // An object is neither of the accepted forms, so no position animation results. An unusable
    // name costs less: the rotation animation is still built, just not registered. The expected
    // text also fixes the order of the two messages.
    EXPECT_FALSE(fixture.objects[0]->mPositionAnimation);
    ASSERT_TRUE(fixture.objects[0]->mRotationAnimation);
    EXPECT_TRUE(fixture.named.empty());
    EXPECT_EQ(console.err(),
              "Error: Level loader: \"posanimation\" is neither a keyframe list nor an animation "
              "name in: fixture.json\n"
              "Error: Level loader: \"rotaniname\" is not a text in: fixture.json\n");
}

TEST(AnimationReader, PositionDrivenDefinitionAndUse) {
    ConsoleCapture console;
    Fixture fixture;
    fixture.load(R"([
        {"posposanimation": [{"posposition": [0, 0, 0]}, {"posposition": [0, 5, 0]}],
         "posposmin": [0, 0, 0], "posposmax": [0, 0, 10], "posposaniname": "gate"},
        {"posposanimation": "gate", "posposmax": [0, 0, 20]},
        {"posanimation": "gate"}
    ])");
    const auto& definition = fixture.objects[0]->mPosPosAnimation;
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->mMin, glm::vec3(0, 0, 0));
    EXPECT_EQ(definition->mMax, glm::vec3(0, 0, 10));
    // The length is the distance from min to max, here from z 0 to z 10.
    EXPECT_FLOAT_EQ(definition->mLength, 10.0f);
    const auto& use = fixture.objects[1]->mPosPosAnimation;
    ASSERT_TRUE(use);
    // A time-driven copy gets a name such as "lift copy", but a position-driven one has none. Its
    // own max of 20 also gives it a new length.
    EXPECT_EQ(use->mName, "");
    EXPECT_EQ(use->mMax, glm::vec3(0, 0, 20));
    EXPECT_FLOAT_EQ(use->mLength, 20.0f);
    // Read again after the use, to show that the new max went to the copy and not to the
    // definition.
    EXPECT_FLOAT_EQ(definition->mLength, 10.0f);
    // A time-driven use of a position-driven definition runs its keyframes by time.
    ASSERT_TRUE(fixture.objects[2]->mPositionAnimation);
    EXPECT_EQ(fixture.objects[2]->mPositionAnimation->mKeyframes.size(), 2u);
    EXPECT_EQ(console.err(), "");
}

TEST(AnimationReader, PositionDrivenUseOfATimeDrivenDefinitionGivesNothing) {
    ConsoleCapture console;
    Fixture fixture;
    fixture.load(R"([
        {"posanimation": [{"position": [0, 1, 0]}, {"position": [0, 2, 0]}],
         "posaniname": "bob-in-reader-test"},
        {"posposanimation": "bob-in-reader-test"}
    ])");
    // Reuse across the two kinds works one way. This definition gives no posposmin or posposmax,
    // and the position-driven use of it gets nothing.
    EXPECT_FALSE(fixture.objects[1]->mPosPosAnimation);
    EXPECT_EQ(console.err(),
              "Error: Level loader: Animation is not position-driven: bob-in-reader-test\n");
}

TEST(AnimationReader, ZeroFactorOnDefinitionIsNotDividedBy) {
    ConsoleCapture console;
    Fixture fixture;
    fixture.load(R"([
        {"posanimation": [{"position": [1, 1, 1]}, {"position": [2, 2, 2]}],
         "posanifactor": [1, 0, 1], "posaniname": "flat-in-reader-test"},
        {"posanimation": "flat-in-reader-test", "posanifactor": [2, 2, 2]},
        {"posanimation": "flat-in-reader-test", "posanifactor": [3, 3, 3]}
    ])");
    const auto& use = fixture.objects[1]->mPositionAnimation;
    ASSERT_TRUE(use);
    // The factor of 0 has wiped out y in the stored keyframes, so it stays 0 under a new factor. x
    // and z scale as usual: 1 * 2 = 2 here and 2 * 2 = 4 in the next keyframe.
    EXPECT_EQ(use->mKeyframes[0]->mValue, glm::vec3(2, 0, 2));
    EXPECT_EQ(use->mKeyframes[1]->mValue, glm::vec3(4, 0, 4));
    EXPECT_EQ(fixture.objects[2]->mPositionAnimation->mKeyframes[1]->mValue, glm::vec3(6, 0, 6));
    // Two uses rescale the same definition, but the message comes once.
    EXPECT_EQ(console.err(), "Error: Level loader: Animation factor of 0 cannot be rescaled: "
                             "flat-in-reader-test\n");
}

TEST(AnimationReader, LaterDefinitionReplacesTheName) {
    Fixture fixture;
    fixture.load(R"([
        {"posanimation": [{"position": [1, 0, 0]}], "posaniname": "n"},
        {"posanimation": [{"position": [2, 0, 0]}], "posaniname": "n"},
        {"posanimation": "n"}
    ])");
    // The second definition overwrites the map's "n", so the use copies x = 2. A use placed
    // between the two would have got x = 1.
    EXPECT_EQ(fixture.objects[2]->mPositionAnimation->mKeyframes[0]->mValue, glm::vec3(2, 0, 0));
}

} // namespace

// A level's long animation with a huge start time or speed, for each kind the time drives: the
// object's first update finishes, at the exact place in the loop.
TEST(AnimationReaderHostile, HugeStartOrSpeedOnALongLoopLeavesTheUpdateBounded) {
    std::string keyframes;
    // Keyframe i has x = i and no duration, so it lasts the default second. The loop is thus 20000
    // seconds long, and the x of the current value tells the place in it.
    for (int i = 0; i < 20000; ++i) {
        keyframes += std::string(i ? "," : "") + "{\"KIND\": [" + std::to_string(i) + ", 0, 0]}";
    }
    struct Case {
        const char* key;
        const char* kind;
        const char* tuning;
        float place; // in the loop of 20000 one-second keyframes after the update
    };
    // 5e7 is 2500 loops of 20000, so the place is 0; floats of that size are 4 apart, and adding a
    // step of 1/60 or 2/60 is lost in rounding. At speed 3e9 the step, whose float lies slightly
    // above 1/60, gives about 50000002.6, which rounds to 50000004 and leaves 4 after whole loops.
    const Case cases[] = {
        {"posanimation", "position", R"("posanioffset": 5e7)", 0.0f},
        {"rotanimation", "rotation", R"("rotanispeed": 3e9)", 4.0f},
        {"scaleanimation", "scale", R"("scaleanioffset": 5e7, "scaleanispeed": 2)", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::string list = keyframes;
        // Searching from the start each time still ends, because the lowercase kinds put in don't
        // contain KIND.
        for (std::size_t at = list.find("KIND"); at != std::string::npos; at = list.find("KIND")) {
            list.replace(at, 4, c.kind);
        }
        Fixture fixture;
        fixture.load(std::string("[{\"") + c.key + "\": [" + list + "], " + c.tuning + "}]");
        GameObject& object = *fixture.objects[0];
        // The time is now about 5e7 seconds, which would mean some fifty million steps if
        // one-second keyframes were walked one by one.
        object.update(1.0f / 60.0f, glm::vec3(0.0f));
        const Animation& animation = object.mPositionAnimation   ? *object.mPositionAnimation
                                     : object.mRotationAnimation ? *object.mRotationAnimation
                                                                 : *object.mScaleAnimation;
        // Rotations are stored in radians, so the expected place of 4 stands for 4 degrees.
        const float scale = std::string(c.kind) == "rotation" ? JsonRead::kRadiansPerDegree : 1.0f;
        // For position and scale the tolerance is below a single step of 1/60, so a time that had
        // kept that step would fail.
        EXPECT_NEAR(animation.mValue.x, c.place * scale, 1e-3f);
    }
}
