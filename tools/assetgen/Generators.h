#pragma once

#include <glm/glm.hpp>

class Output;

// Each writes one kind of asset below the output root and returns false if a file could not be
// written. They depend on nothing but their arguments, so every run makes the same bytes.
bool generateModels(Output& out);   // models/*.obj, models/*.mtl
bool generateTextures(Output& out); // textures/*.png
bool generateSky(Output& out);      // textures/skybox/*.jpg and textures/skybox/<sky>/*.jpg
bool generateSounds(Output& out);   // sounds/*.wav, sounds/*.ogg
bool generateMusic(Output& out);    // music/*.ogg
bool generateIcon(Output& out);     // icons/hicolor/<size>/apps/pebblerun.png, for the desktop

// Colour of the sky seen along the unit direction `direction` (world space, y up), channels in
// [0, 1]. The skybox faces are sampled from it.
glm::vec3 skyColour(glm::vec3 direction);

// Unit direction towards the sun: opposite to the light's default direction (-0.5, -1, -0.75).
glm::vec3 sunDirection();

// The other skies a level may choose, each in its own folder below textures/skybox/.
enum class SkyKind { Dusk, Night, Overcast };
// Colour of sky `kind` along the unit direction `direction`, channels in [0, 1].
glm::vec3 skyColour(SkyKind kind, glm::vec3 direction);
