// Keeps the desktop from blanking the screen while the program runs (a reader
// in automatic play touches nothing): the freedesktop screen-saver interface on
// the session bus. Where no bus or no such service answers, nothing is done.
#pragma once

// Asks for the inhibit; returns at once (the answer arrives through the event
// loop). `reasonUtf8` is shown by some desktops.
void InhibitScreenSaver(const char* appNameUtf8, const char* reasonUtf8);
// Lets the screen saver run again.
void ReleaseScreenSaver();
// The service has granted an inhibit that is still held.
bool ScreenSaverInhibited();
