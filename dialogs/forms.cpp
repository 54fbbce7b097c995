/*
 * Creates and destroys the dialog objects and connects the engine to them through function
 * pointers in Host. CreateDialogForms makes the option form and installs the hooks; the
 * script-error and comment hooks then make the remaining forms on demand, while the refresh and
 * skip hooks act just on a form that exists. DestroyDialogForms puts the default hooks back before
 * it deletes, so a later engine call can't reach a deleted form.
 */
#include "dialogs/forms.h"

#include "settings/host.h"

namespace {
void HostShowScriptError(const char* scriptName, int line, const char* message, const char* sourceLine) {
  EnsureDialogForms();
  if (DebugForm) DebugForm->ShowScriptError(scriptName, line, message, sourceLine);
}

bool HostShowOptionForm() { return OptionForm && OptionForm->ShowModal(); }
bool HostShowComForm(char* comment, size_t size) {
  EnsureDialogForms();
  return ComForm && ComForm->ShowModal(comment, size);
}

// A viewer or a jump text that was never made has nothing to refresh or clear.
void HostRefreshFlagViewer() {
  if (FlagForm) FlagForm->RequestRefresh();
}

void HostSkipTargetReached() {
  if (JumpForm) JumpForm->SetText("");
}
}  // namespace

void CreateDialogForms() {
  OptionForm = new TOptionForm;
  Host.ShowScriptError = HostShowScriptError;
  Host.ShowOptionForm = HostShowOptionForm;
  Host.ShowComForm = HostShowComForm;
  Host.RefreshFlagViewer = HostRefreshFlagViewer;
  Host.SkipTargetReached = HostSkipTargetReached;
}

// Each pointer is tested by itself, so a repeated call makes nothing twice and an existing form
// keeps its state.
void EnsureDialogForms() {
  if (!NameForm) NameForm = new TNameForm;
  if (!FlagForm) FlagForm = new TFlagForm;
  if (!ComForm) ComForm = new TComForm;
  if (!DrvForm) DrvForm = new TDrvForm;
  if (!DebugForm) DebugForm = new TDebugForm;
  if (!JumpForm) JumpForm = new TJumpForm;
  if (!HelpForm) HelpForm = new THelpForm;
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
