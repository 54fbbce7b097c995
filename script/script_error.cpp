// Script errors go to the debug window; execution goes on after it closes.
#include <string>

#include "platform/sjis.h"
#include "script/save_data.h"
#include "script/script.h"
#include "settings/host.h"

// Null message or detail counts as empty text, so the joined string can be built from either one
// alone; std::string would not accept a null pointer.
void CScript::ShowScriptError(const char* message, const char* detail, const char* name, int number,
                              const char* lineText) {
  std::string text = std::string(message ? message : "") + " " + (detail ? detail : "");
  ReportScriptError(name, number, text.c_str(), lineText);
}

// Adds the current position to the report. Record may be null, and the script name is then passed
// as an empty string.
void CScript::ScriptError(const char* message, const char* detail) {
  ShowScriptError(message, detail, Record ? Record->ScriptName : "", Line, LineText);
}

// The fixed 0 lets a caller report and return in one statement.
int CScript::ReportBadParameter(const char* detail) {
  ScriptError(SJ("パラメータが不正"), detail);
  return 0;
}
