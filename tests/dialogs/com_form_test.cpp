// The comment dialog of a save: its filter (56 bytes of Shift-JIS, whole
// characters, no backslash, nothing the code page cannot hold) and what the
// caller gets back from OK and Cancel.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/com_form.h"
#include "fixtures/qt_app.h"
#include "platform/sjis.h"

namespace {
// Bytes of the Shift-JIS character at `i`: two after a lead byte.
size_t CharBytes(const std::string& s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
}

TEST(ComForm, TheFilterKeepsWholeCharactersOfTheCodePage) {
  const std::string a55(55, 'a');
  struct Case {
    const char* what;
    std::string typed;  // UTF-8
    std::string kept;
    std::string refused;
  } cases[] = {
      {"60 single-byte characters", std::string(60, 'x'), std::string(56, 'x'), ""},
      {"a two-byte character across byte 56", a55 + "あい", a55, ""},
      {"a backslash is dropped", "a\\b", "ab", ""},
      // The code page stores the yen sign as the backslash's byte.
      {"a yen sign is dropped like the backslash", "a\u00A5b\u00A5", "ab", ""},
      {"a second byte 0x5C stays", "ソ表", "ソ表", ""},
      {"full width and NEC specials stay", "太郎①～", "太郎①～", ""},
      {"half-width katakana are refused", "ｱｲ太", "太", "ｱｲ"},
      {"characters without a Shift-JIS form are refused", "a😀b한", "ab", "😀한"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string refused;
    const std::string kept = TComForm::FilterComment(c.typed, &refused);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(refused, c.refused);
    EXPECT_LE(Utf8ToSjis(kept).size(), 56u);
    const std::string sjis = Utf8ToSjis(kept);
    for (size_t i = 0; i < sjis.size(); i += CharBytes(sjis, i))
      EXPECT_NE(sjis[i], '\\') << "a 0x5C byte of its own at " << i;
  }
}

class ComFormDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    form = std::make_unique<TComForm>();
  }
  // Runs the dialog with `proposed`; `act` runs while it is up.
  bool Show(std::string& commentSjis, std::function<void()> act) {
    char buffer[256] = {};
    std::strncpy(buffer, commentSjis.c_str(), sizeof buffer - 1);
    QTimer::singleShot(0, form->dialog, [act] { act(); });
    const bool ok = form->ShowModal(buffer, sizeof buffer);
    commentSjis = buffer;
    return ok;
  }
  std::unique_ptr<TComForm> form;
};

TEST_F(ComFormDialog, OkGivesTheEditedCommentCancelKeepsTheOldOne) {
  std::string comment = Utf8ToSjis("案内役「こんにちは」");
  std::string opened, note;
  EXPECT_TRUE(Show(comment, [&] {
    opened = form->EdComment->text().toStdString();
    form->EdComment->setText(QString::fromUtf8("ｶ新しい\\コメント"));
    note = form->LbRefused->text().toStdString();
    form->BtOk->click();
  }));
  EXPECT_EQ(opened, "案内役「こんにちは」");
  EXPECT_EQ(SjisToUtf8(comment), "新しいコメント");
  EXPECT_NE(note.find("ｶ"), std::string::npos) << "the refusal is told: " << note;

  EXPECT_FALSE(Show(comment, [&] {
    form->EdComment->setText(QString::fromUtf8("捨てる"));
    form->BtCansel->click();
  }));
  EXPECT_EQ(SjisToUtf8(comment), "新しいコメント");
}

TEST_F(ComFormDialog, TheEmptySlotMarkOpensEmpty) {
  std::string comment = "\x01";
  std::string opened = "?";
  EXPECT_TRUE(Show(comment, [&] {
    opened = form->EdComment->text().toStdString();
    form->BtOk->click();
  }));
  EXPECT_EQ(opened, "");
  EXPECT_EQ(comment, "");
}

}  // namespace
