// Showing a finished frame: the main window repaints itself from the display's
// frame at once (the Windows "invalidate and update").
#pragma once

void PresentFrameToWindow();
// The same, when only the box [left, right) x [top, bottom) of the frame differs
// from the frame presented before: the window need not look for the change.
void PresentFramePart(int left, int top, int right, int bottom);
// Tests: called instead of the repaint (null: repaint again).
void SetPresentHook(void (*hook)());
// The main window's own present, which repaints only what changed (null: a
// whole repaint of the window). `part` is left, top, right, bottom, or null
// when what changed is not known.
void SetWindowPresent(void (*present)(const int* part));
