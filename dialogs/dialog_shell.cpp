/*
 * Makes the empty window for the dialog forms, under the main window, and supplies their
 * fixed-pitch font.
 */
#include "dialogs/dialog_shell.h"

#include <QDialog>
#include <QFont>
#include <QString>

#include "platform/faces.h"
#include "platform/qt_host.h"

QDialog* MakeDialog(const char* titleUtf8) {
  auto* d = new QDialog(MainWindowWidget());
  d->setWindowTitle(QString::fromUtf8(titleUtf8));
  return d;
}

QFont FixedPitchFont() { return FaceFont(QString::fromUtf8("ＭＳ ゴシック"), true); }
