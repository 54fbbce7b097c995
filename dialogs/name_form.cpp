#include "dialogs/name_form.h"

#include <QDialog>

#include "dialogs/dialog_shell.h"

TNameForm* NameForm = nullptr;

TNameForm::TNameForm() { dialog = MakeDialog("名前"); }
TNameForm::~TNameForm() { delete dialog; }
