// Rain: a line list of 60 precomputed frames, one line per drop; each frame
// moves every drop on by its own length along the rain's angle.
#pragma once
#include <cstdint>

#include "graphics/sprite.h"

// Fills drops x 60 frames x 2 vertices (frame j, line i at 2 * (drops * j + i)),
// drawing the drops' places and lengths from `random`. Drops that would leave
// the screen sideways are cut at its edge.
void BuildRainFrames(tagRAIN_VERTEX* out, int32_t drops, int32_t angle, uint32_t colour, int32_t (*random)());
