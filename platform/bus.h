// Work on a message-bus connection (sd-bus) that never waits past a deadline
// of our own: libdbus, and so Qt, waits without end on a bus that takes the
// connection and never answers.
#pragma once
#include <functional>

typedef struct sd_bus sd_bus;

// Does the connection's work (connecting, authentication, sending, answers)
// until `done()` holds, the connection breaks or `timeoutMs` has passed;
// returns done().
bool RunBusUntil(sd_bus* bus, int timeoutMs, const std::function<bool()>& done);

// Milliseconds until the connection has work to do without its descriptor
// turning ready (a call's answer to give up on, messages already read: 0);
// -1 for none.
int BusTimeoutMs(sd_bus* bus);
