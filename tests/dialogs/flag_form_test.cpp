// The flag viewer's grids as the view draws them (offscreen): every number
// shows whole in its 28x14 or 44x14 cell, never cut to "…"; the flag grid shows
// whole in the form; the memos' and grids' font lines up in columns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>
#include <QTableWidget>
#include <climits>
#include <cstring>

#include "dialogs/dialog_shell.h"
#include "dialogs/flag_form.h"
#include "fixtures/qt_app.h"
#include "script/save_data.h"

namespace {
// The grid drawn as the view draws it, every cell in sight.
QImage Drawn(QTableWidget* grid) {
  QApplication::processEvents();
  return grid->viewport()->grab().toImage();
}

// Cells whose text the view does not draw whole: drawing them with the text
// cut off instead of ended by "…" changes their pixels only where it did not fit.
std::vector<std::string> CutCells(QTableWidget* grid) {
  int width = 2 * grid->frameWidth(), height = 2 * grid->frameWidth();
  for (int c = 0; c < grid->columnCount(); ++c) width += grid->columnWidth(c);
  for (int r = 0; r < grid->rowCount(); ++r) height += grid->rowHeight(r);
  grid->setFixedSize(width, height);
  grid->setTextElideMode(Qt::ElideRight);
  const QImage elided = Drawn(grid);
  grid->setTextElideMode(Qt::ElideNone);
  const QImage whole = Drawn(grid);
  grid->setTextElideMode(Qt::ElideRight);
  std::vector<std::string> cut;
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c) {
      const QRect cell = grid->visualItemRect(grid->item(r, c));
      if (elided.copy(cell) != whole.copy(cell))
        cut.push_back(std::to_string(c) + "," + std::to_string(r) + " " + grid->item(r, c)->text().toStdString());
    }
  return cut;
}

// A font in which the grids' and the keyboard help's columns line up: it has
// Japanese, every half-width character the grids write takes one advance, a
// full-width one two. Qt's own fixed-pitch mark is no guide: it is off for the
// Japanese fonts of two widths, and a Latin monospace font would pass it.
void ExpectColumnsLineUp(QFont font) {
  const QString family = QFontInfo(font).family();
  SCOPED_TRACE(family.toStdString());
  EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese));
  font.setPixelSize(12);
  const QFontMetrics m(font);
  const int advance = m.horizontalAdvance(QLatin1Char('0'));
  for (QChar c : QStringLiteral(" 0123456789+-AFXZ")) EXPECT_EQ(m.horizontalAdvance(c), advance) << c.toLatin1();
  EXPECT_EQ(m.horizontalAdvance(QString::fromUtf8("あ漢")), 4 * advance);
}

TEST(FlagForm, TheFixedPitchFontHasJapaneseAndLinesUp) {
  EnsureQtApp();
  ExpectColumnsLineUp(FixedPitchFont());
}

// The form as the player sees it, at its own size: the whole grid of flags,
// each cell drawn where the grid puts it, no scroll bar over the last column.
TEST(FlagForm, TheWholeFlagGridShowsInTheForm) {
  EnsureQtApp();
  SaveData.Reset();
  std::memset(SaveData.Flags, 255, sizeof SaveData.Flags);
  TFlagForm form;
  form.Show();
  QApplication::processEvents();
  EXPECT_EQ(form.dialog->size(), QSize(338, 445));
  QTableWidget* grid = form.SgFlag;
  EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
  EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
  EXPECT_EQ(grid->viewport()->size(), QSize(11 * 28, 11 * 14));
  // The variables keep no empty rows below theirs.
  EXPECT_EQ(form.SgSystem->viewport()->height(), 2 * 14);
  EXPECT_FALSE(form.SgSystem->verticalScrollBar()->isVisible());

  // Every flag shows " 255": each cell of the form's picture is that of the first.
  const QImage shown = form.dialog->grab().toImage();
  auto cellPixels = [&](int column, int row) {
    const QRect r = grid->visualItemRect(grid->item(row, column));
    return shown.copy(QRect(grid->viewport()->mapTo(form.dialog, r.topLeft()), r.size()));
  };
  const QImage first = cellPixels(1, 1);
  int inked = 0;
  for (int y = 0; y < first.height(); ++y)
    for (int x = 0; x < first.width(); ++x) inked += first.pixel(x, y) != first.pixel(0, 0);
  EXPECT_GT(inked, 10) << "the first cell shows no text";
  std::vector<std::string> differ;
  for (int r = 1; r <= 10; ++r)
    for (int c = 1; c <= 10; ++c)
      if (cellPixels(c, r) != first) differ.push_back(std::to_string(c) + "," + std::to_string(r));
  EXPECT_EQ(differ, std::vector<std::string>{});
  EXPECT_EQ(form.FlagCell(10, 0), "  +9");
  EXPECT_EQ(form.FlagCell(0, 10), "  90");
  form.BtOkClick();
  SaveData.Reset();
}

TEST(FlagForm, EveryNumberShowsWholeInItsCell) {
  EnsureQtApp();
  SaveData.Reset();
  std::memset(SaveData.Flags, 255, sizeof SaveData.Flags);
  const int32_t values[] = {0, 255, -999999, 9999999, INT32_MIN, INT32_MAX, -1, 12345678};
  for (int v = 0; v < VAR_COUNT; ++v) SaveData.Vars[v] = values[v % (sizeof values / sizeof values[0])];
  TFlagForm form;
  form.EdStart->setText("1990");  // row heads up to four digits
  form.Show();
  EXPECT_EQ(form.SgFlag->columnWidth(3), 28);
  EXPECT_EQ(form.SgFlag->rowHeight(3), 14);
  EXPECT_EQ(form.SgSystem->columnWidth(3), 44);
  ExpectColumnsLineUp(form.SgFlag->font());
  EXPECT_EQ(form.FlagCell(1, 1), " 255");
  EXPECT_EQ(form.SystemCell(4, 1), "-2147483648");
  for (QTableWidget* grid : {form.SgFlag, form.SgSystem}) {
    EXPECT_EQ(CutCells(grid), std::vector<std::string>{}) << grid->objectName().toStdString();
    EXPECT_LE(QFontMetrics(grid->font()).height(), 14);
  }
  form.BtOkClick();
  SaveData.Reset();
}
}  // namespace
