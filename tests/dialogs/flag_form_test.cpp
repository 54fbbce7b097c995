// The flag viewer's grids as the view draws them (offscreen): every number
// shows whole in its 28x14 or 44x14 cell, never cut to "…".
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTableWidget>
#include <climits>
#include <cstring>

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
  EXPECT_TRUE(QFontInfo(form.SgFlag->font()).fixedPitch());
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
