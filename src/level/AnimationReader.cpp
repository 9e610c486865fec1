/*
 * Turns the animation keys of a level entry into animations on a game object. readAnimations walks
 * the kind table and sends a list to loadAnimation, which builds and perhaps names an animation,
 * and other values to applyNamedAnimation, which copies a named one. Both then attach the result
 * and run the same tuning step over it. The name table is shared between calls, so an entry that
 * defines a name has to be read before the entries that use it.
 */
#include "level/AnimationReader.h"

#include "level/JsonRead.h"
#include "scene/Animation.h"
#include "scene/ExplicitAnimation.h"
#include "scene/GameObject.h"
#include "scene/Keyframe.h"

#include <cmath>

namespace {

// One animation kind: its key on the entry, the kind name (also the value member of its
// keyframes) and its tuning keys.
struct Kind {
    const char* key;
    const char* name;
    const char* startTime;
    const char* factor;
    const char* speed;
    const char* animationName;
};

// The order of the rows matters: isPositionDriven and attach recognise a kind by its address in
// this table, so a row moved here needs the same move there.
constexpr Kind kKinds[] = {
    {"posanimation", "position", "posanioffset", "posanifactor", "posanispeed", "posaniname"},
    {"rotanimation", "rotation", "rotanioffset", "rotanifactor", "rotanispeed", "rotaniname"},
    {"scaleanimation", "scale", "scaleanioffset", "scaleanifactor", "scaleanispeed",
     "scaleaniname"},
    {"posposanimation", "posposition", "posposanioffset", "posposanifactor", "posposanispeed",
     "posposaniname"},
};

// Returns a pointer into the table, not a copy, because the kinds are told apart by address; null
// for an unknown name.
const Kind* findKind(const std::string& name) {
    for (const Kind& kind : kKinds) {
        if (name == kind.name) {
            return &kind;
        }
    }
    return nullptr;
}

bool isPositionDriven(const Kind& kind) {
    return &kind == &kKinds[3];
}

void attach(GameObject& object, const Kind& kind, const std::shared_ptr<Animation>& animation) {
    if (&kind == &kKinds[0]) {
        object.setPositionAnimation(animation);
    } else if (&kind == &kKinds[1]) {
        object.setRotationAnimation(animation);
    } else if (&kind == &kKinds[2]) {
        object.setScaleAnimation(animation);
    } else {
        // The cast is unchecked. It relies on both callers making the animation of this kind
        // through ExplicitAnimation.
        object.setPosPosAnimation(std::static_pointer_cast<ExplicitAnimation>(animation));
    }
}

// The tuning keys shared by definitions and uses: the two points of a position-driven
// animation, then start time, factor and speed. `label` names the animation in messages.
void applyTuning(Animation& animation, const Kind& kind, const Json::Value& entry,
                 const JsonRead& read, const std::string& label) {
    if (isPositionDriven(kind)) {
        auto& explicitAnimation = static_cast<ExplicitAnimation&>(animation);
        // Either point alone is enough to mark the segment; the point that is not given keeps the
        // value it already had.
        if (read.vector(entry, "posposmin", explicitAnimation.mMin)) {
            explicitAnimation.setSegment();
        }
        if (read.vector(entry, "posposmax", explicitAnimation.mMax)) {
            explicitAnimation.setSegment();
        }
    }
    // The start time replaces the earlier one, while the speed below multiplies it: a definition
    // with speed 2 used with a speed of 0.5 runs at 1.
    read.number(entry, kind.startTime, animation.mTime);
    glm::vec3 factor;
    if (read.vector(entry, kind.factor, factor)) {
        for (int i = 0; i < 3; ++i) {
            // A definition with a factor component of 0 has lost those values for good: a use
            // cannot rescale them (the component stays 0), so say so instead of silently failing.
            if (animation.mFactor[i] == 0.0f && factor[i] != 0.0f) {
                read.console().errorOnce(
                    "Level loader: Animation factor of 0 cannot be rescaled: " + label);
                // One message covers the whole vector, and the factor is still applied for the
                // other components.
                break;
            }
        }
        animation.setFactor(factor);
    }
    float speed;
    if (read.number(entry, kind.speed, speed)) {
        animation.mSpeed *= speed;
    }
}

} // namespace

AnimationReader::AnimationReader(std::map<std::string, std::shared_ptr<Animation>>& named)
    : mNamed(named) {}

void AnimationReader::readAnimations(const std::shared_ptr<GameObject>& object,
                                     const Json::Value& entry, const JsonRead& read) {
    // An absent key yields a null value, whose text is empty, and applyNamedAnimation ignores an
    // empty name. Objects are caught before that because asString would throw on them.
    for (const Kind& kind : kKinds) {
        const Json::Value& value = JsonRead::member(entry, kind.key);
        if (value.isArray()) {
            loadAnimation(object, entry, value, kind.name, read);
        } else if (value.isObject()) {
            read.error(std::string("\"") + kind.key +
                       "\" is neither a keyframe list nor an animation name");
        } else {
            applyNamedAnimation(object, entry, value.asString(), kind.name, read);
        }
    }
}

void AnimationReader::loadAnimation(const std::shared_ptr<GameObject>& object,
                                    const Json::Value& entry, const Json::Value& list,
                                    const std::string& kindName, const JsonRead& read) {
    const Kind* kind = findKind(kindName);
    if (kind == nullptr || !list.isArray() || list.empty()) {
        return;
    }
    std::shared_ptr<Animation> animation;
    if (isPositionDriven(*kind)) {
        animation = std::make_shared<ExplicitAnimation>();
    } else {
        animation = std::make_shared<Animation>();
    }
    const bool rotation = kindName == "rotation";
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& element = list[i];
        if (!element.isObject()) {
            read.error(std::string("Keyframe ") + std::to_string(i) + " of \"" + kind->key +
                       "\" is not a JSON object");
            // A bad element costs only its own keyframe. If none is usable, the object still gets
            // an animation, one without keyframes.
            continue;
        }
        auto keyframe = std::make_shared<Keyframe>();
        glm::vec3 value;
        if (read.vector(element, kind->name, value)) {
            // Keyframe rotations are held in radians: 90 in the file becomes about 1.5708.
            keyframe->mValue = rotation ? value * JsonRead::kRadiansPerDegree : value;
        }
        float duration;
        if (read.number(element, "duration", duration)) {
            // The sign is dropped, so -2 counts as 2. The comparison is false for NaN, which thus
            // becomes 0.
            keyframe->mDuration = std::fabs(duration) > 0.0f ? std::fabs(duration) : 0.0f;
        }
        const Json::Value& interpolation = JsonRead::member(element, "interpolation");
        if (interpolation.isString()) {
            // A name that byName has no function for leaves the keyframe's own default in place.
            if (Keyframe::Interpolation function = Keyframe::byName(interpolation.asString())) {
                keyframe->mInterpolation = function;
            }
        }
        animation->addKeyframe(keyframe);
    }
    attach(*object, *kind, animation);

    std::string name;
    // Read ahead of the tuning because it labels the tuning's messages; it stays empty for an
    // unnamed animation.
    read.text(entry, kind->animationName, name);
    applyTuning(*animation, *kind, entry, read, name);
    if (!name.empty()) {
        animation->mName = name;
        // The table holds the tuned animation itself, so later uses start from these tuning
        // values. A name defined twice refers to the newer animation from here on.
        mNamed[name] = animation;
    }
}

void AnimationReader::applyNamedAnimation(const std::shared_ptr<GameObject>& object,
                                          const Json::Value& entry, const std::string& name,
                                          const std::string& kindName, const JsonRead& read) {
    const Kind* kind = findKind(kindName);
    if (kind == nullptr || name.empty()) {
        return;
    }
    auto found = mNamed.find(name);
    if (found == mNamed.end()) {
        read.console().errorOnce("Level loader: Unknown animation: " + name);
        return;
    }
    std::shared_ptr<Animation> animation;
    if (isPositionDriven(*kind)) {
        animation = ExplicitAnimation::copyOf(*found->second);
        if (!animation) {
            read.console().errorOnce("Level loader: Animation is not position-driven: " + name);
            return;
        }
    } else {
        // Copies just the Animation part, so a position-driven definition used for another kind
        // becomes a plain animation.
        animation = std::make_shared<Animation>(*found->second);
    }
    attach(*object, *kind, animation);
    // The tuning changes this object's copy and leaves the start time, factor and speed of the
    // definition alone for the next use.
    applyTuning(*animation, *kind, entry, read, name);
}
