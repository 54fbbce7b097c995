#include "dialogs/option_form.h"

#include <QDialog>
#include <QTimer>

#include "dialogs/dialog_shell.h"
#include "script/script.h"

TOptionForm* OptionForm = nullptr;

TOptionForm::TOptionForm() {
  dialog = MakeDialog("詳細設定");
  Timer1 = new QTimer(dialog);
  Timer1->setInterval(17);
  QObject::connect(Timer1, &QTimer::timeout, [this] { Timer1Timer(); });
  Timer1->start();
}
TOptionForm::~TOptionForm() { delete dialog; }

void TOptionForm::Timer1Timer() {
  if (Script) Script->FrameTimerTick();
}

bool TOptionForm::ShowModal() { return dialog->exec() == QDialog::Accepted; }
bool TOptionForm::IsActive() const { return dialog && dialog->isVisible() && dialog->isActiveWindow(); }
