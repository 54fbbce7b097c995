// SIGTERM, SIGINT and SIGHUP end the session (a logout, a service manager,
// Ctrl+C). Their handler only marks a pipe that the event loop watches; the
// loop then ends the session as a confirmed quit would, keeping the player's
// files.
#pragma once

// Catches the three signals, except one that is ignored as the program starts
// (nohup, a job in the background): that one stays ignored. Returns the
// descriptor that turns readable when one arrives, or -1 when none could be
// made (the signals then keep their standard action).
int CatchCloseSignals();
// Empties that descriptor; the caller then ends the session.
void TakeCloseSignals();
// The program is ending (it writes the files a quit keeps, or its event loop
// has ended), and a signal is no longer a request to end: from now on one ends
// the program at once, as it would without the handler. The files written so
// far stay (each is replaced whole).
void StopWatchingCloseSignals();
