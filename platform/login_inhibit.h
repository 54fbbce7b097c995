// An inhibitor lock of the login manager (org.freedesktop.login1) on the system
// bus, asked for on a connection of its own that gives up at a deadline: from
// connecting through authentication to the answer.
#pragma once
#include <string>

// The lock's descriptor (close-on-exec; held while open), or -1 when no bus,
// no login manager or a refusal answered within `timeoutMs`, or the bus broke
// the protocol. The bus is the one $DBUS_SYSTEM_BUS_ADDRESS names, else the
// system's standard socket. Blocks for up to `timeoutMs`.
int AskLoginManagerForLock(const std::string& what, const std::string& who, const std::string& why,
                           const std::string& mode, int timeoutMs);
