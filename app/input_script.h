// Whole-program runs: input played at set times, so a test can click,
// right-click and press keys in a real run without a desktop.
#pragma once

#include <cstdint>
#include <functional>

class QWidget;

// $KALENO_INPUT: a comma list of "MS:EVENT", MS the milliseconds after start
// (an event that comes late puts the later ones off by as much, so a program
// that is held up gets them late and apart, not at once), EVENT one of
// "move@X:Y", "click@X:Y", "rclick@X:Y", "wheelup@X:Y", "wheeldown@X:Y"
// (main-window pixels; a click or a wheel notch does not move the pointer), "click@NAME" (the middle of the control of
// that object name, given focus as a click gives it; a tab page through its
// tab) or "key@NAME" (a Qt key name such as Return, Escape, Down, PgUp, F2,
// with modifiers as in Shift+F2). While the popup menu or a modal dialog is
// up, or another window of ours is the active one, keys go to it (a dialog's
// focused control) and names are looked up in it; otherwise both go to the
// main window. Two holds keep the events after them back, from MS on, and
// their times then count from the moment the hold is met, so a test can wait
// for the game to get somewhere however slow the machine is: "MS:after@FILE"
// until that file exists (a path in the program's folder), "MS:wait@" until
// the game has begun a wait for the player since the event before came, as
// `waitsBegun` counts them (a hold that is never met without it). Nothing
// without the variable.
void InstallInputScriptFromEnvironment(QWidget* window, std::function<uint32_t()> waitsBegun = {});
