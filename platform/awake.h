// Keeps the desktop from blanking the screen while the program runs (a reader
// in automatic play touches nothing): the freedesktop screen-saver interface on
// the session bus. Where no bus or no such service answers, nothing is done.
#pragma once

// Asks the session bus once, with a deadline of two seconds, whether it
// answers: the one $DBUS_SESSION_BUS_ADDRESS names, else the bus socket in
// $XDG_RUNTIME_DIR. One that answers is kept open for the inhibit below; where
// none is there or none answers, marks it absent, so that neither Qt nor SDL
// waits on it or forks to start one on first touch. To be called before
// either starts; costs nothing where no bus is named.
void MarkSessionBusAbsentWhenNone();

// Asks for the inhibit on the bus kept above; returns at once (the answer
// arrives through the event loop). `reasonUtf8` is shown by some desktops.
void InhibitScreenSaver(const char* appNameUtf8, const char* reasonUtf8);
// Lets the screen saver run again.
void ReleaseScreenSaver();
// The service has granted an inhibit that is still held.
bool ScreenSaverInhibited();

// Refuses suspension while held: a "block" inhibitor lock on "sleep" from the
// login manager (org.freedesktop.login1) on the system bus. The login manager
// refuses a suspension itself and does not ask the program, so there is no
// moment to tell the player; `whyUtf8` is what it shows to whoever asked.
// Returns at once; where no bus or no login manager answers (within ten
// seconds), nothing is done. The end of the program never waits for the request.
void BlockSleep(const char* whoUtf8, const char* whyUtf8);
// Gives the lock back (also one still being asked for).
void AllowSleep();
// The login manager has granted a lock that is still held.
bool SleepBlocked();
