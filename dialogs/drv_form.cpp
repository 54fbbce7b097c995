/*
 * Lets the player pick a mounted optical disc and hands back its root folder. ShowModalForRoot
 * ties the steps together: FormShow reads the mount table afresh into the list, the dialog runs,
 * and SelectedRoot converts the chosen entry to Shift-JIS. The list holds UTF-8 paths that are
 * known to fit the code page.
 */
#include "dialogs/drv_form.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>

#include "dialogs/dialog_shell.h"
#include "platform/modal.h"
#include "platform/sjis.h"

TDrvForm* DrvForm = nullptr;

namespace {
// The mount table writes blanks, tabs, newlines and backslashes as \ooo.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A first digit up to 3 keeps the value within one byte. "\040" gives 0 * 64 + 4 * 8 + 0 = 32,
    // a blank.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}
}  // namespace

TDrvForm::TDrvForm() {
  dialog = MakeDialog("ドライブの設定");
  dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(new QLabel(QString::fromUtf8("ゲームディスクの場所を指定して下さい")));
  CBox = new QComboBox(dialog);
  CBox->setObjectName("CBox");
  CBox->setEditable(false);
  layout->addWidget(CBox);
  BtOk = new QPushButton(QString::fromUtf8("Ok"), dialog);
  BtOk->setObjectName("BtOk");
  BtOk->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtOk);
  layout->addLayout(buttons);
  QObject::connect(BtOk, &QPushButton::clicked, dialog, [this] { BtOkClick(); });
}
TDrvForm::~TDrvForm() { delete dialog; }

void TDrvForm::FormShow() {
  CBox->clear();
  std::ifstream in(MountTable);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    // Lines with fewer than three fields are passed over, and a table that cannot be opened leaves
    // the list empty.
    if (!(fields >> device >> point >> type)) continue;
    if (type != "iso9660" && type != "udf") continue;
    std::string root = UnescapeMountField(point);
    // SelectedRoot has to write the path in Shift-JIS, so one that does not fit is not offered.
    if (root.empty() || !FitsCp932(root)) continue;
    if (root.back() != '/') root += '/';
    CBox->addItem(QString::fromStdString(root));
  }
  CBox->setCurrentIndex(CBox->count() ? 0 : -1);
}

void TDrvForm::BtOkClick() { dialog->accept(); }

std::string TDrvForm::SelectedRoot() const {
  if (CBox->currentIndex() < 0) return {};
  return Utf8ToSjis(CBox->currentText().toStdString());
}

// The result of exec is not looked at: however the dialog ends, the current selection is returned.
std::string TDrvForm::ShowModalForRoot() {
  FormShow();
  dialog->exec();
  GiveFocusBack();
  return SelectedRoot();
}
