#pragma once

#include <json/value.h>
#include <map>
#include <memory>
#include <string>

class Animation;
class GameObject;
class JsonRead;

// Builds the animations of an object entry: the four animation keys ("posanimation",
// "rotanimation", "scaleanimation", "posposanimation"), each either a keyframe list that defines
// a new animation or the name of one defined earlier in the same level, and their tuning keys
// (start time, factor, speed, name; "posposmin" and "posposmax" for the position-driven kind).
class AnimationReader {
  public:
    // `named` is the level's table of named animations; it must outlive the reader.
    explicit AnimationReader(std::map<std::string, std::shared_ptr<Animation>>& named);

    // The four animation keys of `entry`, in the order above, for `object`.
    void readAnimations(const std::shared_ptr<GameObject>& object, const Json::Value& entry,
                        const JsonRead& read);

    // Builds an animation of kind `kind` ("position", "rotation", "scale" or "posposition") from
    // the keyframe list `list`, attaches it to `object` and applies the kind's tuning keys of
    // `entry`. An empty list gives no animation.
    void loadAnimation(const std::shared_ptr<GameObject>& object, const Json::Value& entry,
                       const Json::Value& list, const std::string& kind, const JsonRead& read);

    // Gives `object` its own copy of the animation named `name` as the animation of `kind` and
    // applies the tuning keys (the name key excepted). An empty name does nothing; an unknown
    // name, or a position-driven use of an animation that is not position-driven, is logged once
    // and gives no animation.
    void applyNamedAnimation(const std::shared_ptr<GameObject>& object, const Json::Value& entry,
                             const std::string& name, const std::string& kind,
                             const JsonRead& read);

  private:
    std::map<std::string, std::shared_ptr<Animation>>& mNamed;
};
