// The program's modal windows: message boxes, dialogs, the file and font
// choosers and the popup menu. Each runs a nested event loop.
#pragma once

// Watches every modal window from now on (call once, after the application
// object exists):
// - When one closes while the program is in front, its owner (the modal window
//   below it, or the main window) is made the active window again. A window
//   manager does that on most desktops; without one (a bare X server, a kiosk
//   session, the offscreen platform) nothing would, and the game does not run
//   while the main window is not active.
// - $KALENO_MODAL_LOG names a file that receives one line per modal window as
//   it shows ("class<TAB>title", UTF-8), for whole-program tests.
void WatchModalWindows();

// The session is over and nobody is left to answer: every modal window open
// now ends as its close box would end it (a box takes its Escape answer, a
// dialog is cancelled, a menu chooses nothing), and so does any shown later.
void EndModalWindows();
bool ModalWindowsEnded();
