#pragma once

// A scripted player for the shipped levels: it steers the marble along a level's "route" (the
// member the game ignores) with the same calls the input layer makes, one update step at a time,
// so a test can prove that the route is not only walkable by ray tests but really played through
// within the physics. Every step's inputs are kept, ready to be written as a recorded run.

#include <json/json.h>

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

class GameObject;
class Level;

// The inputs that reached the marble in one update step, in the order the input layer gives
// them: the heading, the move values, a jump press, whether jump was held and a use of the
// power-up the marble holds.
struct DriverInput {
    float yaw = 0.0f; // radians
    float strafe = 0.0f;
    float forward = 0.0f;
    bool jumpPressed = false;
    bool jumpHeld = false;
    bool usePowerUp = false;
};

// The "to" point of a route entry; (0, 0, 0) where it is missing.
glm::vec3 routePoint(const Json::Value& point);

// The object whose body a ray down from `point` hits first within `depth`, ignoring jewels and
// the marble.
std::shared_ptr<GameObject> groundBelow(const Level& level, const glm::vec3& point, float depth);

// The animated platform that carries the marble from `from` to `to` on a "ride" way: a body
// moved by a time-driven position animation whose keyframe positions come within reach of both
// points. Empty when there is none.
std::shared_ptr<GameObject> rideBetween(const Level& level, const glm::vec3& from,
                                        const glm::vec3& to);

class RouteDriver {
  public:
    // `route` is the level file's "route" array; the level is driven from its current state.
    RouteDriver(Level& level, const Json::Value& route);

    // One update step of `seconds`: decides the inputs, hands them to the marble and updates the
    // level. Returns the inputs given.
    DriverInput step(float seconds);

    // The parts of `step`, for running the level some other way: the inputs for the next step of
    // `seconds` (the level is left as it is), handing them to the marble as the input layer
    // would, and booking the step once the level has run it.
    DriverInput decide(float seconds);
    void apply(const DriverInput& input);
    void stepped(float seconds, const DriverInput& input);

    // Steps until the level is won, the marble falls off or `limit` seconds have passed; true
    // when the level was won.
    bool run(float seconds, float limit);

    // Where the run stands, for failure messages: route point, way, marble position.
    std::string describe() const;

    const std::vector<DriverInput>& inputs() const { return mInputs; }
    bool fell() const { return mFell; }

  private:
    struct Way {
        glm::vec3 from{0.0f};
        glm::vec3 to{0.0f};
        std::string by;
        float speed = 0.0f;   // m/s along the way; 0 for the default of its kind
        float period = 0.0f;  // > 0: wait at `from` for a moment of a repeating cycle
        float phase = 0.0f;   // seconds into the cycle at which to set off
        glm::vec3 hold{0.0f}; // where to wait for a platform: firm ground near `from`
        bool use = false;     // use the power-up held once the marble faces along the way
        bool last = false;
    };

    // Horizontal velocity wanted for the way `way`; sets the jump press and the power-up's use
    // the way asks for in this step.
    glm::vec3 wanted(const Way& way, const glm::vec3& p, const glm::vec3& v, DriverInput& input);
    glm::vec3 follow(const Way& way, const glm::vec3& p, float speed, float endSpeed) const;
    float entrySpeed(std::size_t index) const;
    // A point on ground that does not move, from `point` back towards `back`.
    glm::vec3 firmGround(const glm::vec3& point, const glm::vec3& back) const;
    // The run-up speed that lands a held jump on the way's end point: a plain jump, a super
    // jump (its impulse `impulseFactor` times a jump's) or one under glide (gravity's pull
    // `gravityShare` of its strength for the glide's seconds).
    float jumpSpeed(const Way& way, float impulseFactor = 1.0f, float gravityShare = 1.0f) const;
    // Moves on past a teleporter's way once the marble has arrived where it sends it.
    void skipTeleports(const glm::vec3& p);
    bool touching() const;
    void nextWay();

    Level& mLevel;
    std::vector<Way> mWays;
    std::vector<DriverInput> mInputs;
    std::size_t mWay = 0;
    int mStage = 0;     // progress within the current way
    bool mUsed = false; // the power-up of the current way's "use" is used
    float mTime = 0.0f;
    float mLowest = 0.0f;
    bool mFell = false;
    std::shared_ptr<GameObject> mPlatform;
    glm::vec3 mPlatformLast{0.0f};
    glm::vec3 mPlatformVelocity{0.0f};
    bool mPlatformWatched = false;
};
