// The name and drive dialogs on real Qt widgets (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <fstream>

#include "dialogs/drv_form.h"
#include "dialogs/name_form.h"
#include "fixtures/qt_app.h"
#include "fixtures/temp_dir.h"
#include "platform/sjis.h"

namespace {
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(NameForm, KeepsOnlyFullWidthCharactersUpToTheLimit) {
  EnsureQtApp();
  TNameForm form;
  form.FormShow();
  // Only a character without a CP932 form raises the notice. ASCII, half-width katakana, the
  // full-width space and anything past the third character are dropped silently.
  const struct {
    const char* typed;
    const char* kept;
    bool refused;
  } cases[] = {
      {"ab太　郎1", "太郎", false},
      {"ｱ太", "太", false},             // half-width katakana is one byte
      {"一二三四", "一二三", false},    // at most three
      {"太\xF0\x9F\x98\x80郎", "太郎", true},  // no CP932 form: dropped and said so
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    form.EdName->setText(Q(c.typed));
    EXPECT_EQ(form.EdName->text(), Q(c.kept));
    // OK follows the text left after filtering, so input of which nothing is kept disables it.
    EXPECT_EQ(form.BtOk->isEnabled(), *c.kept != 0);
    EXPECT_EQ(form.LbRefused->isHidden(), !c.refused);
  }
}

TEST(NameForm, OkStoresCancelKeepsAndDefaultMayBeEmpty) {
  EnsureQtApp();
  TNameForm form;
  std::strcpy(form.EditName, Utf8ToSjis("太郎").c_str());
  // Queues the action before ShowModal blocks, so it runs with the dialog open, and passes on
  // whether OK ended it.
  auto run = [&](auto action) {
    QTimer::singleShot(0, form.dialog, action);
    return form.ShowModal();
  };
  // Cancel must leave EditName alone although the edit already held the new name.
  EXPECT_FALSE(run([&] {
    EXPECT_EQ(form.EdName->text(), Q("太郎"));
    form.EdName->setText(Q("花子"));
    form.BtCansel->click();
  }));
  EXPECT_EQ(SjisToUtf8(form.EditName), "太郎");

  EXPECT_TRUE(run([&] {
    form.EdName->setText(Q("花子"));
    form.BtOk->click();
  }));
  EXPECT_EQ(SjisToUtf8(form.EditName), "花子");

  // The default button may leave the edit empty with OK enabled, unlike an edit emptied by typing.
  form.DefaultName[0] = 0;
  EXPECT_TRUE(run([&] {
    form.BtDefault->click();
    EXPECT_TRUE(form.EdName->text().isEmpty());
    EXPECT_TRUE(form.BtOk->isEnabled());
    form.BtOk->click();
  }));
  EXPECT_STREQ(form.EditName, "");
  EXPECT_EQ(form.dialog->windowTitle(), Q("名前の変更"));
}

TEST(DrvForm, ListsOpticalMountsAsRoots) {
  EnsureQtApp();
  TempDir dir("drv_form");
  const std::string table = dir.Path() + "/mounts";
  TDrvForm form;
  // Points the form at a table written by the test instead of the machine's own mounts.
  form.MountTable = table;
  {
    std::ofstream out(table);
    // The iso9660 and udf rows count as optical. The mount table writes a space as \040, which
    // must be decoded, and each root gets a slash at its end.
    out << "/dev/sda1 / ext4 rw 0 0\n"
           "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
           "/dev/sr1 /media/my\\040disc udf ro 0 0\n"
           "proc /proc proc rw 0 0\n";
  }
  form.FormShow();
  ASSERT_EQ(form.CBox->count(), 2);
  EXPECT_EQ(form.CBox->itemText(0), Q("/media/cdrom/"));
  EXPECT_EQ(form.CBox->itemText(1), Q("/media/my disc/"));
  EXPECT_EQ(form.CBox->currentIndex(), 0);
  EXPECT_EQ(form.SelectedRoot(), "/media/cdrom/");
  QTimer::singleShot(0, form.dialog, [&] {
    form.CBox->setCurrentIndex(1);
    form.BtOk->click();
  });
  EXPECT_EQ(form.ShowModalForRoot(), "/media/my disc/");
  EXPECT_EQ(form.dialog->windowTitle(), Q("ドライブの設定"));

  // No disc: the dialog still comes, with an empty list and nothing selected.
  { std::ofstream out(table); out << "/dev/sda1 / ext4 rw 0 0\n"; }
  bool shown = false;
  // Start values the checks below would reject, in case the queued function does not run.
  int listed = -1, selected = 0;
  QTimer::singleShot(0, form.dialog, [&] {
    shown = form.dialog->isVisible();
    listed = form.CBox->count();
    selected = form.CBox->currentIndex();
    form.BtOk->click();
  });
  // Showing the form reads the table again, so the two discs listed before are gone.
  EXPECT_EQ(form.ShowModalForRoot(), "");
  EXPECT_TRUE(shown);
  EXPECT_EQ(listed, 0);
  EXPECT_EQ(selected, -1);
}
}  // namespace
