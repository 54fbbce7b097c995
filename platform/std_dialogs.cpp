#include "platform/std_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTranslator>

bool UseQtTranslations() {
  static bool loaded = [] {
    if (!qApp) return false;
    auto* qt = new QTranslator(qApp);
    if (!qt->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      delete qt;
      return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
  }();
  return loaded;
}

bool ChooseFontDialog(QWidget* parent, QFont* font) {
  UseQtTranslations();
  QFontDialog dialog(parent);
  dialog.setOptions(QFontDialog::ScalableFonts | QFontDialog::DontUseNativeDialog);
  dialog.setCurrentFont(*font);
  const QFont shown = dialog.currentFont();
  // Qt's sample is Latin; this is the one a Japanese system shows.
  if (auto* sample = dialog.findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit")))
    sample->setText(QString::fromUtf8("Aaあぁアァ亜宇"));
  if (dialog.exec() != QDialog::Accepted) return false;
  QFont chosen = dialog.selectedFont();
  // A face without bold or italic styles of its own (IPA Gothic has one style)
  // cannot show them selected: left as shown, it keeps the ones it came with.
  if (chosen.family() == shown.family() && chosen.weight() == shown.weight() && chosen.style() == shown.style()) {
    chosen.setBold(font->bold());
    chosen.setItalic(font->italic());
  }
  *font = chosen;
  return true;
}

QString ChooseFileToOpen(QWidget* parent, const QString& start, const QString& filter) {
  UseQtTranslations();
  return QFileDialog::getOpenFileName(parent, QString(), start, filter, nullptr, QFileDialog::DontUseNativeDialog);
}
