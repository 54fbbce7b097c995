#include "dialogs/help_form.h"

#include <QDialog>

#include "dialogs/dialog_shell.h"

THelpForm* HelpForm = nullptr;

THelpForm::THelpForm() { dialog = MakeDialog("ヘルプ"); }
THelpForm::~THelpForm() { delete dialog; }
