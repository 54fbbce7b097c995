/*
 * Shows the script's flags and variables in a window that does not block the game, and looks up
 * macro definitions. Changes to the start number or to the definition and value fields reach
 * RefreshFlags through the edits' signals, and it rewrites both grids from SaveData.
 * RequestRefresh gathers repeated requests from outside into one such rewrite. The grids get an
 * item in every cell when they are built, which the cell helpers rely on. SaveData is only read
 * here, so OK and Cancel both just close the window.
 */
#include "dialogs/flag_form.h"

#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "dialogs/dialog_shell.h"
#include "files/list.h"
#include "platform/sjis.h"
#include "script/save_data.h"

TFlagForm* FlagForm = nullptr;

namespace {
constexpr int kFlagCount = FLAG_COUNT;

constexpr int kCellHeight = 14;
constexpr int kFlagCellWidth = 28, kSystemCellWidth = 44;
// The widest texts the grids hold by design: "%4d" and "%7d".
constexpr const char* kFlagSample = "0000";
constexpr const char* kSystemSample = "0000000";

// The room a cell leaves its text: the grid line and the style's margins off.
QSize TextRoom(const QTableWidget* grid, int cellWidth) {
  // The style's margin plus one pixel is taken off on both sides. With a style margin of 2, a
  // 28-pixel cell leaves 28 - 1 - 6 = 21 pixels by 13.
  const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
  return {cellWidth - 1 - 2 * margin, kCellHeight - 1};
}

// The largest fixed-pitch font, at most 12 pixels high, in which `text` fits
// that room whole: the view writes "…" for a text that does not.
QFont FontFitting(const QString& text, QSize room) {
  QFont font = FixedPitchFont();
  // Tries 12 pixels, then 11, and so on. At 1 the font is returned even if the text still does not
  // fit, so the loop always ends.
  for (int pixels = 12;; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics m(font);
    if (pixels <= 1 || (m.horizontalAdvance(text) <= room.width() && m.height() <= room.height())) return font;
  }
}

QTableWidget* MakeGrid(QWidget* parent, int columns, int rows, int cellWidth, const char* sample) {
  auto* grid = new QTableWidget(rows, columns, parent);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  // The minimum sizes are lowered before the defaults are set, as a style's own minimum could
  // otherwise keep the rows above 14 pixels.
  grid->horizontalHeader()->setMinimumSectionSize(1);
  grid->verticalHeader()->setMinimumSectionSize(1);
  grid->horizontalHeader()->setDefaultSectionSize(cellWidth);
  grid->verticalHeader()->setDefaultSectionSize(kCellHeight);
  grid->setFocusPolicy(Qt::NoFocus);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Fitted once to the widest planned text, so ordinary cells share one font and SetCell needs no
  // font for them.
  grid->setFont(FontFitting(QString::fromLatin1(sample), TextRoom(grid, cellWidth)));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) grid->setItem(r, c, new QTableWidgetItem);
  return grid;
}

// A text wider than the grid's design (a variable of eight digits or more)
// gets a smaller font of its own, so that it too shows whole.
void SetCell(QTableWidget* grid, int column, int row, const char* text) {
  QTableWidgetItem* item = grid->item(row, column);
  const QString t = QString::fromLatin1(text);
  item->setText(t);
  const QSize room = TextRoom(grid, grid->columnWidth(column));
  // The width alone is tested, since the grid's font was already chosen to fit the height.
  // Clearing the font role takes away a small font left by an earlier long value.
  if (QFontMetrics(grid->font()).horizontalAdvance(t) <= room.width())
    item->setData(Qt::FontRole, QVariant());
  else
    item->setFont(FontFitting(t, room));
}

// The grid as tall as its rows, so the layout never squeezes it; the flag
// grid also as wide as its columns (no scroll bar over the last one), the
// variables scroll sideways.
void FitRows(QTableWidget* grid, bool wholeWidth) {
  const int frame = 2 * grid->frameWidth();
  // Counts on MakeGrid's fixed row height: 11 rows make 11 * 14 = 154 pixels plus the frame. The
  // sideways scroll bar lies inside the widget, so its height is added for the variables.
  int height = frame + grid->rowCount() * kCellHeight;
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (wholeWidth) {
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    int width = frame;
    for (int c = 0; c < grid->columnCount(); ++c) width += grid->columnWidth(c);
    grid->setFixedWidth(width);
  } else {
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    height += grid->horizontalScrollBar()->sizeHint().height();
  }
  grid->setFixedHeight(height);
}

std::string CellText(const QTableWidget* grid, int column, int row) {
  // Callers name the column first, while Qt's item takes the row first. A position outside the
  // grid gives an empty string.
  if (row < 0 || row >= grid->rowCount() || column < 0 || column >= grid->columnCount()) return {};
  return grid->item(row, column)->text().toStdString();
}
}  // namespace

// Reads digits up to the first other character: "12ab" gives 12, while "" and "-5" give 0. The
// value is cut to the limit after each digit, so a long number cannot overflow: with limit 500,
// "1234" goes 1, 12, 123, 500.
int LeadingNumber(const std::string& text, int limit) {
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = std::min<int64_t>(n * 10 + (c - '0'), limit);
  }
  return static_cast<int>(n);
}

TFlagForm::TFlagForm() {
  dialog = MakeDialog("フラグ");
  dialog->resize(338, 445);
  EdStart = new QLineEdit(QStringLiteral("0"), dialog);
  BtPrev = new QPushButton(QStringLiteral("-100"), dialog);
  BtNext = new QPushButton(QStringLiteral("+100"), dialog);
  SgFlag = MakeGrid(dialog, 11, 11, kFlagCellWidth, kFlagSample);
  SgSystem = MakeGrid(dialog, 26, 2, kSystemCellWidth, kSystemSample);
  FitRows(SgFlag, true);
  FitRows(SgSystem, false);
  EdMacro = new QLineEdit(dialog);
  EdDefine = new QLineEdit(dialog);
  EdDefine->setReadOnly(true);
  EdValue = new QLineEdit(dialog);
  EdValue->setReadOnly(true);
  BtOk = new QPushButton(QStringLiteral("OK"), dialog);
  BtOk->setObjectName("BtOk");
  BtCancel = new QPushButton(QString::fromUtf8("キャンセル"), dialog);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QString::fromUtf8("開始番号 F"), dialog));
  top->addWidget(EdStart);
  top->addWidget(BtPrev);
  top->addWidget(BtNext);
  auto* macro = new QGroupBox(QString::fromUtf8("マクロ"), dialog);
  auto* macroLayout = new QGridLayout(macro);
  macroLayout->addWidget(new QLabel(QString::fromUtf8("マクロ"), macro), 0, 0);
  macroLayout->addWidget(EdMacro, 0, 1);
  macroLayout->addWidget(new QLabel(QString::fromUtf8("定義"), macro), 1, 0);
  macroLayout->addWidget(EdDefine, 1, 1);
  macroLayout->addWidget(new QLabel(QString::fromUtf8("値"), macro), 2, 0);
  macroLayout->addWidget(EdValue, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtOk);
  buttons->addWidget(BtCancel);
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(top);
  layout->addWidget(SgFlag, 0, Qt::AlignHCenter);
  layout->addWidget(SgSystem);
  layout->addWidget(macro);
  layout->addStretch();
  layout->addLayout(buttons);

  // Connected after the grids and edits exist, because RefreshFlags uses them at once. The later
  // connections send both step buttons to BtPrevClick, told apart by the argument.
  QObject::connect(EdStart, &QLineEdit::textChanged, dialog, [this] { RefreshFlags(); });
  QObject::connect(EdDefine, &QLineEdit::textChanged, dialog, [this] { RefreshFlags(); });
  QObject::connect(EdValue, &QLineEdit::textChanged, dialog, [this] { RefreshFlags(); });
  QObject::connect(EdMacro, &QLineEdit::textChanged, dialog, [this] { EdMacroChange(); });
  QObject::connect(BtPrev, &QPushButton::clicked, dialog, [this] { BtPrevClick(true); });
  QObject::connect(BtNext, &QPushButton::clicked, dialog, [this] { BtPrevClick(false); });
  QObject::connect(BtOk, &QPushButton::clicked, dialog, [this] { BtOkClick(); });
  QObject::connect(BtCancel, &QPushButton::clicked, dialog, [this] { BtOkClick(); });
}

TFlagForm::~TFlagForm() { delete dialog; }

void TFlagForm::Show() {
  dialog->setModal(false);
  dialog->show();
  dialog->raise();
  // Without a window manager nobody else hands it the keyboard.
  dialog->activateWindow();
  FormShow();
}

void TFlagForm::FormShow() { RefreshFlags(); }

// The result is always a valid flag index, so text without a leading number starts at 0 and a
// number too large starts at the last flag.
int TFlagForm::StartNumber() const {
  return std::clamp(LeadingNumber(EdStart->text().toStdString(), kFlagCount - 1), 0, kFlagCount - 1);
}

// Empties the flag grid first, so that rows and columns past the last flag stay blank. Row 0 and
// column 0 are headings; cell (c, r) shows flag s + 10 * (r - 1) + c - 1. With s = 95, column 4 of
// row 3 is 95 + 20 + 3 = 118.
void TFlagForm::RefreshFlags() {
  // Cleared here and not in the timer, so a direct refresh also settles a waiting request.
  refreshPending_ = false;
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 11; ++c) SetCell(SgFlag, c, r, "");
  char text[16];
  for (int c = 1; c <= 10; ++c) {
    std::snprintf(text, sizeof text, "  +%d", c - 1);
    SetCell(SgFlag, c, 0, text);
  }
  const int s = StartNumber();
  for (int r = 1; r <= 10; ++r) {
    const int rowStart = s + 10 * (r - 1);
    if (rowStart >= kFlagCount) break;
    std::snprintf(text, sizeof text, "%4d", rowStart);
    SetCell(SgFlag, 0, r, text);
    for (int c = 1; c <= 10; ++c) {
      const int n = rowStart + c - 1;
      if (n >= kFlagCount) break;
      std::snprintf(text, sizeof text, "%4d", SaveData.Flags[n]);
      SetCell(SgFlag, c, r, text);
    }
  }
  // The variable grid is made with 26 columns, so VAR_COUNT must not go beyond that: SetCell
  // expects an item in each cell it writes.
  for (int c = 0; c < VAR_COUNT; ++c) {
    std::snprintf(text, sizeof text, "   %c", 'A' + c);
    SetCell(SgSystem, c, 0, text);
    // There is no variable F: F names the flags.
    if (c == 'F' - 'A')
      SetCell(SgSystem, c, 1, "XXXXXXX");
    else {
      std::snprintf(text, sizeof text, "%7d", SaveData.Vars[c]);
      SetCell(SgSystem, c, 1, text);
    }
  }
}

// Many calls within one turn of the event loop end in a single rewrite, done when control returns
// to the loop. A hidden window asks for nothing, since Show refreshes it anyway. With the dialog
// as context, the timer does not fire once the dialog is gone.
void TFlagForm::RequestRefresh() {
  if (refreshPending_ || !dialog->isVisible()) return;
  refreshPending_ = true;
  QTimer::singleShot(0, dialog, [this] {
    if (refreshPending_) RefreshFlags();
  });
}

// Only the start text is changed here; its change signal does the refresh. From 50, "-100" stops
// at 0 and "+100" gives 150.
void TFlagForm::BtPrevClick(bool prev) {
  int n = LeadingNumber(EdStart->text().toStdString(), kFlagCount);
  n = prev ? std::max(n - 100, 0) : std::min(n + 100, 2000);
  EdStart->setText(QString::number(n));
}

// An empty or unknown macro clears both fields. Otherwise the definition is shown, and a value
// only if it is an 'F' followed by a digit: "F12" shows flag 12, while "F" or "FX" leaves the
// value empty.
void TFlagForm::EdMacroChange() {
  const std::string key = Utf8ToSjis(EdMacro->text().toStdString());
  const char* definition = key.empty() ? nullptr : Defines.Find(key.c_str(), true);
  if (!definition) {
    EdDefine->clear();
    EdValue->clear();
    return;
  }
  EdDefine->setText(QString::fromStdString(SjisToUtf8(definition)));
  QString value;
  const std::string d = definition;
  if (d.size() > 1 && d[0] == 'F' && d[1] >= '0' && d[1] <= '9') {
    // A number past the flags names no flag.
    const int n = LeadingNumber(d.substr(1), kFlagCount);
    if (n < kFlagCount) value = QString::number(SaveData.Flags[n]);
  }
  EdValue->setText(value);
}

void TFlagForm::BtOkClick() { dialog->close(); }

std::string TFlagForm::FlagCell(int column, int row) const { return CellText(SgFlag, column, row); }
std::string TFlagForm::SystemCell(int column, int row) const { return CellText(SgSystem, column, row); }
