// Whole-program runs: input played to the main window at set times, so a test
// can click, right-click and press keys in a real run without a desktop.
#pragma once

class QWidget;

// $KALENO_INPUT: a comma list of "MS:EVENT", MS the milliseconds after start,
// EVENT one of "move@X:Y", "click@X:Y", "rclick@X:Y" (window pixels; a click
// does not move the pointer) or "key@NAME" (a Qt key name such as Return,
// Escape, Down, F2, with modifiers as in Shift+F2). Nothing without the variable.
void InstallInputScriptFromEnvironment(QWidget* window);
