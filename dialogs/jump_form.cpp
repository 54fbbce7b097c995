#include "dialogs/jump_form.h"

#include <QDialog>

#include "dialogs/dialog_shell.h"

TJumpForm* JumpForm = nullptr;

TJumpForm::TJumpForm() { dialog = MakeDialog("ジャンプ"); }
TJumpForm::~TJumpForm() { delete dialog; }
