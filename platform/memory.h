// Memory the program has freed goes back to the system: the allocator would
// otherwise keep it (pictures and sounds of scenes left behind) for reuse.
#pragma once

// For moments when the program waits on the player; takes well under a frame.
void ReturnFreeMemory();
