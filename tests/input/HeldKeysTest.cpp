#include "input/HeldKeys.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

sf::Event keyEvent(sf::Event::EventType type, sf::Keyboard::Key key) {
    sf::Event event{};
    event.type = type;
    event.key.code = key;
    return event;
}

sf::Event press(sf::Keyboard::Key key) {
    return keyEvent(sf::Event::KeyPressed, key);
}

sf::Event release(sf::Keyboard::Key key) {
    return keyEvent(sf::Event::KeyReleased, key);
}

sf::Event plain(sf::Event::EventType type) {
    sf::Event event{};
    event.type = type;
    return event;
}

} // namespace

// Each row: the window's events in order, then which keys are held after them.
TEST(HeldKeysTest, KeysAreHeldFromTheirPressToTheirReleaseOrTheLossOfFocus) {
    using K = sf::Keyboard;
    struct Case {
        const char* name;
        std::vector<sf::Event> events;
        std::vector<K::Key> held;
        std::vector<K::Key> up;
    };
    const Case cases[] = {
        {"nothing pressed", {}, {}, {K::W, K::Space}},
        {"pressed", {press(K::W)}, {K::W}, {K::S}},
        {"pressed and released", {press(K::W), release(K::W)}, {}, {K::W}},
        // The window repeats the press of a key held down; one release still lets it go.
        {"repeated press", {press(K::D), press(K::D), press(K::D)}, {K::D}, {}},
        {"repeated then released", {press(K::D), press(K::D), release(K::D)}, {}, {K::D}},
        {"one of two released", {press(K::W), press(K::A), release(K::W)}, {K::A}, {K::W}},
        // The releases of keys let go in another window never arrive.
        {"focus lost", {press(K::W), press(K::Space), plain(sf::Event::LostFocus)}, {}, {K::W}},
        {"pressed again after focus",
         {press(K::W), plain(sf::Event::LostFocus), plain(sf::Event::GainedFocus), press(K::W)},
         {K::W},
         {}},
        // Keys without a name change nothing, and other events are not key events.
        {"unknown key", {press(K::Unknown), press(K::W), release(K::Unknown)}, {K::W}, {}},
        {"other events",
         {press(K::E), plain(sf::Event::MouseMoved), plain(sf::Event::Resized)},
         {K::E},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldKeys keys;
        for (const sf::Event& event : c.events) {
            keys.note(event);
        }
        for (const K::Key key : c.held) {
            EXPECT_TRUE(keys.isHeld(key)) << key;
        }
        for (const K::Key key : c.up) {
            EXPECT_FALSE(keys.isHeld(key)) << key;
        }
        EXPECT_FALSE(keys.isHeld(K::Unknown));
        EXPECT_FALSE(keys.isHeld(K::KeyCount));
        keys.clear();
        EXPECT_FALSE(keys.isHeld(K::W));
        EXPECT_FALSE(keys.isHeld(K::D));
    }
}
