/*
 * Gives a piecewise-linear lift by height: zero at or above sea level, and below it rising through
 * six bands from 0.005 at height 0 to about 0.12 just under the surface.
 */
#include "game/buoyancy.h"

float divBuoyancy(float fY) {
    const float s = 0.333f * fY;
    if (fY >= kSeaLevel) return 0.0f;
    if (fY > 42.0f) return 0.1f + (s - 14.0f) * (0.12f - 0.1f);
    if (fY > 36.0f) return 0.064f + (s - 12.0f) / 2.0f * (0.1f - 0.064f);
    if (fY > 27.0f) return 0.045f + (s - 9.0f) / 3.0f * (0.064f - 0.045f);
    if (fY > 15.0f) return 0.025f + (s - 5.0f) / 4.0f * (0.045f - 0.025f);
    if (fY > 6.0f) return 0.015f + (s - 2.0f) / 3.0f * (0.025f - 0.015f);
    return 0.005f + s / 2.0f * (0.015f - 0.005f);
}
