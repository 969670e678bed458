// The diver's lift by height, kept apart from the rest of the diver: the media generator sets each
// level's ballast with it, so that the diver floats still at the level's start depth.
#pragma once

constexpr float kSeaLevel = 45.0f;
// The sinking that each unit of a level's ballast adds to the diver's vertical velocity per step.
constexpr float kBallastSink = 0.012f;

// The lift at height y, before ballast and current.
float divBuoyancy(float fY);
