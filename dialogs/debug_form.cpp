#include "dialogs/debug_form.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "dialogs/dialog_shell.h"
#include "platform/qt_host.h"
#include "platform/sjis.h"
#include "settings/host.h"

TDebugForm* DebugForm = nullptr;

TDebugForm::TDebugForm() { dialog = MakeDialog("Debug"); }
TDebugForm::~TDebugForm() { delete dialog; }

void TDebugForm::ShowScriptError(const char* scriptName, int line, const char* message, const char* sourceLine) {
  ScriptErrorRecord rec{SjisToUtf8(scriptName ? scriptName : ""), SjisToUtf8(message ? message : ""),
                        SjisToUtf8(sourceLine ? sourceLine : ""), line};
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
