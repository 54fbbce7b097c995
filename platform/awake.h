// Keeps the desktop from blanking the screen while the program runs (a reader
// in automatic play touches nothing): the freedesktop screen-saver interface on
// the session bus. Where no bus or no such service answers, nothing is done.
#pragma once

// Where no session bus runs (no address, no socket in $XDG_RUNTIME_DIR), marks
// it absent so that neither Qt nor SDL forks to start one on first touch; to be
// called before either starts. A bus that is there is used as it is.
void MarkSessionBusAbsentWhenNone();

// Asks for the inhibit; returns at once (the answer arrives through the event
// loop). `reasonUtf8` is shown by some desktops.
void InhibitScreenSaver(const char* appNameUtf8, const char* reasonUtf8);
// Lets the screen saver run again.
void ReleaseScreenSaver();
// The service has granted an inhibit that is still held.
bool ScreenSaverInhibited();
