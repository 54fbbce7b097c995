// Whole-program runs: input played at set times, so a test can click,
// right-click and press keys in a real run without a desktop.
#pragma once

class QWidget;

// $KALENO_INPUT: a comma list of "MS:EVENT", MS the milliseconds after start
// (an event that comes late puts the later ones off by as much, so a program
// that is held up gets them late and apart, not at once), EVENT one of
// "move@X:Y", "click@X:Y", "rclick@X:Y" (main-window pixels; a
// click does not move the pointer), "click@NAME" (the middle of the control of
// that object name, given focus as a click gives it; a tab page through its
// tab) or "key@NAME" (a Qt key name such as Return, Escape, Down, PgUp, F2,
// with modifiers as in Shift+F2). While the popup menu or a modal dialog is
// up, or another window of ours is the active one, keys go to it (a dialog's
// focused control) and names are looked up in it; otherwise both go to the
// main window. "MS:after@FILE" (a path in the program's folder) holds the
// events after it back until that file exists, from MS on; their times then
// count from that moment, so a test can wait for the game to get somewhere
// however slow the machine is. Nothing without the variable.
void InstallInputScriptFromEnvironment(QWidget* window);
