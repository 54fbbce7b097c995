// The program's own windows above the main window: message boxes, dialogs,
// the file and font choosers and the popup menu, each running a nested event
// loop, and the modeless keyboard help and flag viewer.
#pragma once

// Watches every one of those windows from now on (call once, after the
// application object exists):
// - When one closes or hides while the program is in front, the window below
//   it (the modal window still up, or the main window) is made the active
//   window again. A window manager does that on most desktops; without one (a
//   bare X server, a kiosk session, the offscreen platform) nothing would, and
//   the game does not run while the main window is not active. Nothing is
//   taken from another program in front.
// - $KALENO_MODAL_LOG names a file that receives one line per modal window as
//   it shows ("class<TAB>title", UTF-8), for whole-program tests.
void WatchModalWindows();

// Called when one of those windows has ended its loop: waits, for half a
// second at most, until the window below it is active again (the hand-back
// above, or a window manager's). The game's waits take a main window without
// the activation for one the player left for another program, and would reset
// what they show in the moment between. Returns at once when nothing is to be
// handed back.
void GiveFocusBack();

// The session is over and nobody is left to answer: every modal window open
// now ends as its close box would end it (a box takes its Escape answer, a
// dialog is cancelled, a menu chooses nothing), and so does any shown later.
void EndModalWindows();
bool ModalWindowsEnded();
