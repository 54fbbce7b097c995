#include "dialogs/forms.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "platform/qt_host.h"
#include "platform/sjis.h"
#include "script/script.h"

TOptionForm* OptionForm = nullptr;
TNameForm* NameForm = nullptr;
TFlagForm* FlagForm = nullptr;
TComForm* ComForm = nullptr;
TDrvForm* DrvForm = nullptr;
TDebugForm* DebugForm = nullptr;
TJumpForm* JumpForm = nullptr;
THelpForm* HelpForm = nullptr;

namespace {
ScriptErrorHook g_scriptErrorHook = nullptr;

QDialog* MakeDialog(const char* titleUtf8) {
  auto* d = new QDialog(MainWindowWidget());
  d->setWindowTitle(QString::fromUtf8(titleUtf8));
  return d;
}
}  // namespace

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

TNameForm::TNameForm() { dialog = MakeDialog("名前"); }
TNameForm::~TNameForm() { delete dialog; }
TFlagForm::TFlagForm() { dialog = MakeDialog("フラグ"); }
TFlagForm::~TFlagForm() { delete dialog; }
TComForm::TComForm() { dialog = MakeDialog("コメント"); }
TComForm::~TComForm() { delete dialog; }
TDrvForm::TDrvForm() { dialog = MakeDialog("ドライブ選択"); }
TDrvForm::~TDrvForm() { delete dialog; }
std::string TDrvForm::ShowModalForRoot() { return {}; }
TJumpForm::TJumpForm() { dialog = MakeDialog("ジャンプ"); }
TJumpForm::~TJumpForm() { delete dialog; }
THelpForm::THelpForm() { dialog = MakeDialog("ヘルプ"); }
THelpForm::~THelpForm() { delete dialog; }

TDebugForm::TDebugForm() { dialog = MakeDialog("Debug"); }
TDebugForm::~TDebugForm() { delete dialog; }

void SetScriptErrorHook(ScriptErrorHook hook) { g_scriptErrorHook = hook; }

void TDebugForm::ShowScriptError(const char* scriptName, int line, const char* message, const char* sourceLine) {
  ScriptErrorRecord rec{SjisToUtf8(scriptName ? scriptName : ""), SjisToUtf8(message ? message : ""),
                        SjisToUtf8(sourceLine ? sourceLine : ""), line};
  if (g_scriptErrorHook) {
    g_scriptErrorHook(rec);
    return;
  }
  // Whole-program runs under test record the window in the box log instead.
  if (const char* log = getenv("KALENO_BOX_LOG"); log && *log) {
    if (FILE* f = fopen(log, "a")) {
      fprintf(f, "Debug\t%s(%d)\\n%s\\n%s\t0\n", rec.script.c_str(), line, rec.message.c_str(),
              rec.source.c_str());
      fclose(f);
    }
    return;
  }
  if (!QApplication::instance()) return;
  QDialog d(MainWindowWidget());
  d.setWindowTitle(QStringLiteral("Debug"));
  auto* lay = new QVBoxLayout(&d);
  lay->addWidget(new QLabel(QString::fromStdString(rec.script) + QStringLiteral(" (%1)").arg(line)));
  lay->addWidget(new QLabel(QStringLiteral("スクリプトエラー")));
  lay->addWidget(new QLabel(QString::fromStdString(rec.message)));
  auto* src = new QPlainTextEdit(QString::fromStdString(rec.source));
  src->setReadOnly(true);
  lay->addWidget(src);
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok);
  QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  lay->addWidget(bb);
  d.exec();
}

void CreateDialogForms() {
  OptionForm = new TOptionForm;
  NameForm = new TNameForm;
  FlagForm = new TFlagForm;
  ComForm = new TComForm;
  DrvForm = new TDrvForm;
  DebugForm = new TDebugForm;
  JumpForm = new TJumpForm;
  HelpForm = new THelpForm;
}

void DestroyDialogForms() {
  delete HelpForm; HelpForm = nullptr;
  delete JumpForm; JumpForm = nullptr;
  delete DebugForm; DebugForm = nullptr;
  delete DrvForm; DrvForm = nullptr;
  delete ComForm; ComForm = nullptr;
  delete FlagForm; FlagForm = nullptr;
  delete NameForm; NameForm = nullptr;
  delete OptionForm; OptionForm = nullptr;
}
