#include "dialogs/forms.h"

#include "settings/host.h"

namespace {
void HostShowScriptError(const char* scriptName, int line, const char* message, const char* sourceLine) {
  if (DebugForm) DebugForm->ShowScriptError(scriptName, line, message, sourceLine);
}

bool HostShowOptionForm() { return OptionForm && OptionForm->ShowModal(); }
bool HostShowComForm(char* comment, size_t size) { return ComForm && ComForm->ShowModal(comment, size); }

void HostRefreshFlagViewer() {
  if (FlagForm) FlagForm->RequestRefresh();
}

void HostSkipTargetReached() {
  if (JumpForm) JumpForm->SetText("");
}
}  // namespace

void CreateDialogForms() {
  OptionForm = new TOptionForm;
  NameForm = new TNameForm;
  FlagForm = new TFlagForm;
  ComForm = new TComForm;
  DrvForm = new TDrvForm;
  DebugForm = new TDebugForm;
  JumpForm = new TJumpForm;
  HelpForm = new THelpForm;
  Host.ShowScriptError = HostShowScriptError;
  Host.ShowOptionForm = HostShowOptionForm;
  Host.ShowComForm = HostShowComForm;
  Host.RefreshFlagViewer = HostRefreshFlagViewer;
  Host.SkipTargetReached = HostSkipTargetReached;
}

void DestroyDialogForms() {
  const THost none = DefaultHost();
  Host.ShowScriptError = none.ShowScriptError;
  Host.ShowOptionForm = none.ShowOptionForm;
  Host.ShowComForm = none.ShowComForm;
  Host.RefreshFlagViewer = none.RefreshFlagViewer;
  Host.SkipTargetReached = none.SkipTargetReached;
  delete HelpForm; HelpForm = nullptr;
  delete JumpForm; JumpForm = nullptr;
  delete DebugForm; DebugForm = nullptr;
  delete DrvForm; DrvForm = nullptr;
  delete ComForm; ComForm = nullptr;
  delete FlagForm; FlagForm = nullptr;
  delete NameForm; NameForm = nullptr;
  delete OptionForm; OptionForm = nullptr;
}
