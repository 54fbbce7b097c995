#include "dialogs/drv_form.h"

#include <QDialog>

#include "dialogs/dialog_shell.h"

TDrvForm* DrvForm = nullptr;

TDrvForm::TDrvForm() { dialog = MakeDialog("ドライブ選択"); }
TDrvForm::~TDrvForm() { delete dialog; }
std::string TDrvForm::ShowModalForRoot() { return {}; }
