// The interpreter is not built yet: loading reports failure, statements end the run.
#include "platform/events.h"
#include "script/script.h"

CScript* Script = nullptr;

CScript::CScript() = default;
CScript::~CScript() = default;

static bool ScriptLoadingNotBuiltYet() { return false; }

bool CScript::LoadScript(const char*, tagSAVE_DATA*, bool) { return Loaded = ScriptLoadingNotBuiltYet(); }
int CScript::ExecuteStatement() { return 0; }
bool CScript::PumpFrame() {
  if (PumpRunning) return true;
  PumpRunning = true;
  ProcessPendingMessages();
  PumpRunning = false;
  return Loaded;
}
void CScript::PresentFrame() {}
void CScript::SetAutoMode(bool) {}
void CScript::SetSkipMode(bool) {}
