// The statement dispatcher is not built yet: the first statement ends the run.
#include "script/script.h"

int CScript::ExecuteStatement() { return 0; }
