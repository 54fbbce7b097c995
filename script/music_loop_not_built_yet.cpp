// The music loop point belongs to the sound commands, which are not built yet:
// there is no loop point to replay from.
#include "script/script.h"

void CScript::ReplayMusicFromLoopPoint() {}
