#include "dialogs/com_form.h"

#include <QDialog>

#include "dialogs/dialog_shell.h"

TComForm* ComForm = nullptr;

TComForm::TComForm() { dialog = MakeDialog("コメント"); }
TComForm::~TComForm() { delete dialog; }
