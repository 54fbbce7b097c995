#include "platform/std_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QItemSelectionModel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <memory>
#include <tuple>

namespace {
bool Slanted(const QFont& f) { return f.style() != QFont::StyleNormal; }

// The style of `family` nearest to `like`: the same slant, the nearest weight,
// then the plainest (shortest) name, so "Book" before "Condensed".
QString NearestStyle(const QString& family, const QFont& like) {
  QString best;
  std::tuple<bool, int, qsizetype> bestKey{true, 0, 0};
  for (const QString& style : QFontDatabase::styles(family)) {
    const QFont f = QFontDatabase::font(family, style, 12);
    const std::tuple<bool, int, qsizetype> key{Slanted(f) != Slanted(like), std::abs(f.weight() - like.weight()),
                                               style.size()};
    if (best.isEmpty() || key < bestKey) {
      best = style;
      bestKey = key;
    }
  }
  return best;
}

void Select(QListView* list, const QString& text) {
  const auto found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
  if (!found.isEmpty() && list->currentIndex() != found[0]) list->setCurrentIndex(found[0]);
}

// Qt keeps a style across a change of family only by its name, and otherwise
// takes the family's first style, whatever it is (DejaVu Sans: its Oblique).
// Here the family's style nearest to the one shown before is taken, and at the
// start the one nearest to `font`.
void KeepTheStyleAcrossFamilies(QFontDialog* dialog, const QFont& font) {
  const auto lists = dialog->findChildren<QListView*>();  // family, style, size
  if (lists.size() < 2) return;
  QListView* families = lists[0];
  QListView* styles = lists[1];
  struct Shown {
    QString family;
    QFont font;
  };
  auto shown = std::make_shared<Shown>();
  auto pick = [=](const QFont& like) {
    shown->family = families->currentIndex().data().toString();
    Select(styles, NearestStyle(shown->family, like));
    shown->font = dialog->currentFont();
  };
  pick(font);
  // After the dialog's own handlers: the family list's first, then Qt's pick
  // among the styles.
  QObject::connect(families->selectionModel(), &QItemSelectionModel::currentChanged, dialog, [=] {
    if (families->currentIndex().data().toString() != shown->family) pick(shown->font);
  });
  QObject::connect(styles->selectionModel(), &QItemSelectionModel::currentChanged, dialog, [=] {
    // A style the player picks, not one Qt takes for a new family.
    if (families->currentIndex().data().toString() == shown->family) shown->font = dialog->currentFont();
  });
}

// Qt 6 asks for the file chooser's "Folder" and "Drive" under a context of its
// own, which Qt's Japanese catalogue lacks; it holds both words under the file
// dialog's context, where Qt 5 asked for them.
class FileTypeWords : public QTranslator {
 public:
  FileTypeWords(const QTranslator* qt, QObject* parent) : QTranslator(parent), qt_(qt) {}
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    const QString own = qt_->translate(context, source, disambiguation, n);
    return own.isEmpty() ? qt_->translate("QFileDialog", source, nullptr, n) : own;
  }

 private:
  const QTranslator* qt_;
};
}  // namespace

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
    QCoreApplication::installTranslator(new FileTypeWords(qt, qApp));
    return true;
  }();
  return loaded;
}

bool ChooseFontDialog(QWidget* parent, QFont* font) {
  UseQtTranslations();
  QFontDialog dialog(parent);
  dialog.setOptions(QFontDialog::ScalableFonts | QFontDialog::DontUseNativeDialog);
  dialog.setCurrentFont(*font);
  KeepTheStyleAcrossFamilies(&dialog, *font);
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
