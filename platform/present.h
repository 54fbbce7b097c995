// Showing a finished frame: the main window repaints itself from the display's
// frame at once (the Windows "invalidate and update").
#pragma once

void PresentFrameToWindow();
// Tests: called instead of the repaint (null: repaint again).
void SetPresentHook(void (*hook)());
// The main window's own present, which repaints only what changed (null: a
// whole repaint of the window).
void SetWindowPresent(void (*present)());
