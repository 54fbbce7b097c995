// Script errors go to the debug window; execution goes on after it closes.
#include <cstdio>
#include <string>

#include "dialogs/forms.h"
#include "platform/sjis.h"
#include "script/save_data.h"
#include "script/script.h"

void CScript::ShowScriptError(const char* message, const char* detail, const char* name, int number,
                              const char* lineText) {
  std::string text = std::string(message ? message : "") + " " + (detail ? detail : "");
  if (DebugForm) {
    DebugForm->ShowScriptError(name, number, text.c_str(), lineText);
    return;
  }
  // No window system (tools, benchmarks): the error still reaches someone.
  std::fprintf(stderr, "%s (%d)\n%s\n%s\n", SjisToUtf8(name ? name : "").c_str(), number,
               SjisToUtf8(text).c_str(), SjisToUtf8(lineText ? lineText : "").c_str());
}

void CScript::ScriptError(const char* message, const char* detail) {
  ShowScriptError(message, detail, Record ? Record->ScriptName : "", Line, LineText);
}

int CScript::ReportBadParameter(const char* detail) {
  ScriptError(SJ("パラメータが不正"), detail);
  return 0;
}
