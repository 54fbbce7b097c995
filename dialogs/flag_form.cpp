#include "dialogs/flag_form.h"

#include <QDialog>

#include "dialogs/dialog_shell.h"

TFlagForm* FlagForm = nullptr;

TFlagForm::TFlagForm() { dialog = MakeDialog("フラグ"); }
TFlagForm::~TFlagForm() { delete dialog; }
