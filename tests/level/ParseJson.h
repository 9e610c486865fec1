#pragma once

// The level tests' JSON fixtures, written inline as text.

#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>
#include <string>

// Parses `text` as the readers receive it; a fixture that is not valid JSON fails the test.
inline Json::Value parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
    return root;
}
