#include "settings/host.h"

#include <cstdio>

#include "platform/sjis.h"
#include "settings/settings.h"

TMainFormState* MainForm = nullptr;

namespace {
ScriptErrorHook g_scriptErrorHook = nullptr;

void NoCaption(const char*) {}
void NoRequest() {}
bool Active() { return true; }
void ScriptErrorToStderr(const char* name, int line, const char* message, const char* source) {
  // No window system (tools, benchmarks): the error still reaches someone.
  std::fprintf(stderr, "%s (%d)\n%s\n%s\n", SjisToUtf8(name ? name : "").c_str(), line,
               SjisToUtf8(message ? message : "").c_str(), SjisToUtf8(source ? source : "").c_str());
}
bool NoOptionForm() { return false; }
// Without a window the program runs windowed; a failure has nobody to tell.
bool SaveSettingsQuietly() { return SaveSettingsFile(true); }
void NoCursor(const char*) {}
bool Windowed() { return false; }
bool NoComForm(char*, size_t) { return false; }

// The entries follow the field order of THost. Many share one signature, so two swapped entries
// would still compile.
constexpr THost kDefaultHost{NoCaption, NoRequest, NoRequest, Active, Active, ScriptErrorToStderr, NoOptionForm,
                             NoRequest, NoRequest, SaveSettingsQuietly, NoComForm, NoRequest, NoCursor, Windowed,
                             NoRequest, NoRequest};
}  // namespace

THost DefaultHost() { return kDefaultHost; }
THost Host = kDefaultHost;

LogicalFont TMainFormState::CreateMessageFont(int height) const {
  LogicalFont f;
  f.face = FontName;
  f.height = height;
  // Style 1 is bold, 2 italic, 3 both.
  f.weight = (FontStyle == 1 || FontStyle == 3) ? 700 : 400;
  f.italic = FontStyle == 2 || FontStyle == 3;
  return f;
}

void SetScriptErrorHook(ScriptErrorHook hook) { g_scriptErrorHook = hook; }

void ReportScriptError(const char* scriptName, int line, const char* message, const char* sourceLine) {
  // With a hook set, the host is not called. The hook gets UTF-8 with nulls turned into empty
  // texts; the host gets the pointers unchanged.
  if (g_scriptErrorHook) {
    g_scriptErrorHook({SjisToUtf8(scriptName ? scriptName : ""), SjisToUtf8(message ? message : ""),
                       SjisToUtf8(sourceLine ? sourceLine : ""), line});
    return;
  }
  Host.ShowScriptError(scriptName, line, message, sourceLine);
}
