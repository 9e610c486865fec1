#pragma once

#include "audio/AudioListPlayer.h"
#include "config/Config.h"
#include "core/Game.h"
#include "game/Level.h"
#include "level/LevelLoader.h"
#include "render/Camera.h"

#include <filesystem>

// A game for a benchmark: run from the source folder with its settings, in a window of `width` by
// `height` pixels without vertical sync, initialised on its first level with the menus off (the
// frame is the level's with its HUD). Never destroyed, as in the game itself.
inline Game* startBenchGame(int width, int height) {
    std::filesystem::current_path(PEBBLERUN_SOURCE_DIR_DEFAULT);
    AudioListPlayer audioLists;
    Config::load(&audioLists);
    Config::system.width = width;
    Config::system.height = height;
    Config::system.vsync = false;
    Config::system.menus = false;
    auto* game = new Game();
    game->init();
    return game;
}

// Loads the shipped level whose first frame draws the most triangles and returns its index.
inline unsigned loadHeaviestLevel(Game& game) {
    unsigned heaviest = 0;
    unsigned most = 0;
    for (unsigned level = 0; level < game.mLevelLoader->mCount; ++level) {
        game.loadLevel(level);
        game.mCamera->update();
        game.render();
        if (game.triangleCount() > most) {
            most = game.triangleCount();
            heaviest = level;
        }
    }
    game.loadLevel(heaviest);
    return heaviest;
}
