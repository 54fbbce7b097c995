// The debug window as it is drawn (offscreen): what the author reads in it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/debug_form.h"
#include "fixtures/qt_app.h"
#include "platform/sjis.h"
#include "settings/globals.h"

namespace {
int Luma(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

// The pixels where `mark` differs from `blank` (the mark alone in the field),
// counted where `shown` sets them apart from the pixels above and below: there
// the mark reads as a mark of its own in `shown`.
int StandingOut(const QImage& shown, const QImage& mark, const QImage& blank) {
  int count = 0;
  for (int y = 1; y + 1 < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      if (mark.pixel(x, y) == blank.pixel(x, y)) continue;
      const int here = Luma(shown.pixel(x, y));
      if (std::abs(here - Luma(shown.pixel(x, y - 1))) > 60 && std::abs(here - Luma(shown.pixel(x, y + 1))) > 60)
        ++count;
    }
  return count;
}

// How many pixels of an underscore stand out in a text field as it is shown:
// its pixels are where the field holding `mark` (the text with the underscore
// ending it) differs from one with a blank there, selected as the field is.
template <class Field>
int UnderscoreShown(Field* field, QWidget* drawn, const QString& mark) {
  const QImage shown = drawn->grab().toImage();
  const QString text = field->toPlainText();
  const bool all = field->hasSelectedText();
  auto with = [&](const QString& t) {
    field->setPlainText(t);
    if (all) field->selectAll();
    QApplication::processEvents();
    return drawn->grab().toImage();
  };
  const QImage underscore = with(mark), blank = with(QString(mark).replace(mark.size() - 1, 1, QLatin1Char(' ')));
  with(text);
  if (!all) field->deselect();
  return StandingOut(shown, underscore, blank);
}

// QLineEdit in the terms of the memo.
struct LineField {
  QLineEdit* edit;
  QString toPlainText() const { return edit->text(); }
  void setPlainText(const QString& t) { edit->setText(t); }
  bool hasSelectedText() const { return edit->hasSelectedText(); }
  void selectAll() { edit->selectAll(); }
  void deselect() { edit->deselect(); }
};
struct MemoField {
  QPlainTextEdit* memo;
  QString toPlainText() const { return memo->toPlainText(); }
  void setPlainText(const QString& t) { memo->setPlainText(t); }
  bool hasSelectedText() const { return memo->textCursor().hasSelection(); }
  void selectAll() { memo->selectAll(); }
  void deselect() { memo->moveCursor(QTextCursor::Start); }
};
}  // namespace

// The window reads as it is written, underscores and all: the current line
// "_Open (2)" (not " Open (2)") and the source line "_bg1_fi" closing the
// message, both as the error window opens (the message selected) and selected
// to be copied; in the tests' font and in the sans font most desktops give the
// dialogs, whose underscore lies on the last row of its line.
TEST(DebugForm, UnderscoresShowInTheCurrentLineAndTheMessage) {
  EnsureQtApp();
  const QFont kept = QApplication::font();
  std::vector<QFont> fonts = {kept};
  const int dejaVu = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  if (dejaVu >= 0) fonts.emplace_back(QFontDatabase::applicationFontFamilies(dejaVu).value(0), 9);
  for (const QFont& font : fonts)
    for (uint8_t debug : {0, 1}) {
      SCOPED_TRACE(font.family().toStdString() + (debug ? ", debug mode" : ", a player's error window"));
      QApplication::setFont(font);
      DebugMode = debug;
      TDebugForm form;
      struct {
        const char* what;
        int shown = -1, selected = -1;
      } line{"current line"}, memo{"message"};
      QTimer::singleShot(0, form.dialog, [&] {
        QApplication::processEvents();
        LineField l{form.EdLine};
        MemoField m{form.Memo};
        EXPECT_EQ(l.toPlainText().toStdString(), "_Open (2)");
        const QString lines = m.toPlainText();
        EXPECT_EQ(lines.toStdString(), "スクリプトエラー\n未定義のコマンド _bg1_fi\n_bg1_fi");
        line.shown = UnderscoreShown(&l, form.EdLine, QStringLiteral("_"));
        memo.shown = UnderscoreShown(&m, form.Memo->viewport(), lines.left(lines.lastIndexOf('\n') + 1) + "_");
        l.selectAll();
        m.selectAll();
        line.selected = UnderscoreShown(&l, form.EdLine, QStringLiteral("_"));
        memo.selected = UnderscoreShown(&m, form.Memo->viewport(), lines.left(lines.lastIndexOf('\n') + 1) + "_");
        form.dialog->accept();
      });
      form.ShowScriptError("_Open", 2, Utf8ToSjis("未定義のコマンド _bg1_fi").c_str(), "_bg1_fi");
      const int width = QFontMetrics(font).horizontalAdvance(QLatin1Char('_'));
      for (const auto* f : {&line, &memo}) {
        EXPECT_GE(f->shown, width / 2) << f->what << " as the window opens";
        EXPECT_GE(f->selected, width / 2) << f->what << " selected";
      }
    }
  QApplication::setFont(kept);
  DebugMode = 0;
}
