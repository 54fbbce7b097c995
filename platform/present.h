// Showing a finished frame: the main window repaints itself from the display's
// frame at once (the Windows "invalidate and update").
#pragma once

void PresentFrameToWindow();
// Tests: called instead of the repaint (null: repaint again).
void SetPresentHook(void (*hook)());
