// The backlog ring in the record: one entry per message.
#include "script/script.h"

void CScript::RecordBacklogEntry(int, const char*, int) {}
