// Switching between window and full screen: what needs the real screen.
#pragma once
#include <cstdint>

#include "settings/display_modes.h"

// Reads the desktop and the virtual candidate modes, then builds the table.
void EnumerateFullScreenModes();
// Places the picture for a full-screen mode of w x h.
void EnterFullScreenMode(int32_t w, int32_t h);
