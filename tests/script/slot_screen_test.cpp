// The save and load slot screen through the real interpreter on a GDI display:
// the `save` and `load` words, the comment proposed for a save, the overwrite
// and erase questions and what they leave on disk, the page it opens on, a
// damaged slot, and the game screen it gives back.
#include <cstring>
#include <filesystem>
#include <memory>

#include "files/file.h"
#include "graphics/dib.h"
#include "graphics/picture_support.h"
#include "message_support.h"
#include "platform/present.h"
#include "script/save_slots.h"
#include "script/slot_screen.h"

namespace {

// Script text and save cells hold Shift-JIS while the literals here are UTF-8, so Japanese text
// goes through J on its way in and through SjisToUtf8 before it is compared.
std::string J(const char* utf8) { return Utf8ToSjis(utf8); }
void NoPresent() {}

// The comment dialog as the tests answer it.
struct CommentAnswer {
  bool ok = true;
  std::string given;     // Shift-JIS; empty: the proposal is kept
  std::string proposed;  // what the screen offered, UTF-8
  int shown = 0;
};
// AnswerComment is a free function with no test object at hand, so it takes its orders and leaves
// its findings here. SetUp resets it, and a test that runs several passes resets or refills it
// itself.
CommentAnswer g_comment;
// The buffer works both ways: on entry it holds the proposal, on return the comment to save. The
// proposal must be copied out before `given` overwrites it.
bool AnswerComment(char* comment, size_t size) {
  ++g_comment.shown;
  g_comment.proposed = SjisToUtf8(comment);
  if (!g_comment.given.empty()) SetCell(comment, size, g_comment.given.c_str());
  return g_comment.ok;
}

constexpr uint32_t kRoom = 0x204060, kBack = 0x306030;
// Places 0 and 1 of a page (left column, first two rows), the erase switch.
constexpr int kPlace0X = 250, kPlace0Y = 80, kPlace1Y = 175;
constexpr int kSwitchX = 920, kSwitchY = 10;

// Input is scheduled before the script runs: At, PointAt and PressAt queue actions at times
// counted from the call, and the clock hooks set in SetUp carry them out while the interpreter or
// the screen waits. A test therefore lays out its whole timeline, runs the script, and checks what
// the actions noted.
class SlotScreen : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    // The screen only sleeps while nothing changes: its sleeps deliver the input.
    SetClockHook(message_test::Now, [](int64_t ms) {
      message_test::Sleep(ms);
      // Called for its effect alone; the time it returns is dropped.
      message_test::Now();
    });
    SetPresentHook(NoPresent);
    // The whole host record is copied before the comment dialog is replaced, so TearDown can put
    // everything back with one assignment.
    host_ = Host;
    Host.ShowComForm = AnswerComment;
    g_comment = CommentAnswer{};
    WriteFile(dir.Path() + "/cg/room.bmp", MakeBmp(TestPicture(1024, 600, 0xFF000000u | kRoom), BmpKind::Rgb24));
    // Loading and saving use parallel sets of pictures that differ in one word, such as
    // cg/_MLLoadBack.psd and cg/_MLSaveBack.psd.
    for (const char* mode : {"Load", "Save"}) {
      const std::string m = std::string("cg/_ML") + mode;
      WritePicture(m + "Back.psd", 1024, 600, 0xFF000000u | kBack);
      WritePicture(m + "Sel.psd", 292, 53, 0xFFFFFF00u);
      WritePicture(m + "Big.psd", 40, 20, 0xFF0000FFu, 3);
      WritePicture(m + "EraseOff.psd", 100, 40, 0xFF808080u, 3);
      WritePicture(m + "EraseOn.psd", 100, 40, 0xFFC0C0C0u, 3);
      WritePicture(m + "Msg.psd", 1024, 40, 0xFF000000u);
      // The page pictures are numbered 1 to 8, while pages in the code count from 0: page 0
      // belongs to P1 and sprite 381, page 7 to P8 and sprite 388.
      for (int p = 1; p <= 8; ++p) WritePicture(m + "P" + std::to_string(p) + ".psd", 40, 20, 0xFF404040u, 3);
    }
    MessageReaded = 0;
    SelectUnread = 0;
    LastLoadPage = LastSavePage = 0;
    // With both switches off the screen opens on the page shown last, here page 0, and not on the
    // page of the newest save. Tests that click a place rely on this to know which slot it is.
    SaveLoadNew = SaveSaveNew = 0;
    SaveOverWriteCheck = 1;
    SaveRecall = 0;
  }
  void TearDown() override {
    Host = host_;
    SetPresentHook(nullptr);
    SaveLoadNew = settings_.loadNew, SaveSaveNew = settings_.saveNew;
    SaveOverWriteCheck = settings_.overwrite, SaveRecall = settings_.recall;
    LastLoadPage = LastSavePage = 0;
    MessageTest::TearDown();
  }
  void PointAt(int64_t fromNow, int x, int y) {
    // The coordinates are captured by value because the action runs long after this call has
    // returned.
    At(fromNow, [this, x, y] {
      script->MouseX = x;
      script->MouseY = y;
    });
  }
  // A click at (x, y): the pointer goes there first, the click a little later.
  void ClickOn(int64_t fromNow, int x, int y) {
    PointAt(fromNow, x, y);
    PressAt(fromNow + 100, INPUT_DECIDE);
  }
  // A real save of a one-message game in `slot`, with the comment given.
  void MakeSave(int slot, const char* commentUtf8) {
    // Comment and script name go into the live record first, since WriteSaveSlot is given nothing
    // but the slot number. A failed ASSERT here ends this helper, not the test that called it.
    SetCell(SaveData.SaveComment, sizeof SaveData.SaveComment, J(commentUtf8).c_str());
    SetCell(SaveData.ScriptName, sizeof SaveData.ScriptName, "story");
    ASSERT_TRUE(script->WriteSaveSlot(slot));
  }
  // Runs `text` as scr\story.scr, the script a save names.
  int RunStory(const std::string& text) {
    WriteScript("story", text);
    // A script that fails to load gives -1, which cannot be mistaken for the 1 the tests expect
    // from a completed run.
    if (!script->LoadScript("scr\\story.scr", &SaveData, true)) return -1;
    SetCell(SaveData.ScriptName, sizeof SaveData.ScriptName, "story");
    return Run();
  }
  static void SetStamp(const std::string& name, int32_t date, int32_t time) {
    CFile f;
    ASSERT_TRUE(f.Open(name.c_str(), GENERIC_READ | GENERIC_WRITE));
    ASSERT_TRUE(f.SetTimeStamp(date, time));
  }

  RenderModeScope display_{false};
  THost host_{};
  // These initializers run when the test object is built, before SetUp changes the globals, so
  // they hold the values TearDown must restore.
  struct {
    uint8_t loadNew = SaveLoadNew, saveNew = SaveSaveNew, overwrite = SaveOverWriteCheck, recall = SaveRecall;
  } settings_;
};

// ---------------------------------------------------------------- the comment

TEST_F(SlotScreen, TheDefaultCommentKeepsTwoByteCharactersAndEndsOnABoundary) {
  const std::string mark = J("●名●");
  std::string long60;
  // Thirty two-byte characters make 60 bytes, four more than the 56 a default comment may have.
  for (int i = 0; i < 30; ++i) long60 += J("あ");
  struct Case {
    const char* what;
    std::string userName;
    std::string text;  // speaker and page text, Shift-JIS
    std::string expected;
  } cases[] = {
      {"single-byte characters go", "", J("「Ａb1、c」\n") + "xyz", J("「Ａ、」")},
      {"cut to 56 bytes", "", long60, long60.substr(0, 56)},
      {"the hero's name comes in after the filter", "Bob", mark + J("です"), "Bob" + J("です")},
      // "Bob" makes the text odd: the character across byte 56 is left out.
      {"a single-byte name moves the cut", "Bob", mark + long60, "Bob" + long60.substr(0, 52)},
      {"nothing to say", "", "abc\n", ""},
  };
  // In the fourth case the name takes 3 bytes and 26 characters take 52, 55 together. A 27th would
  // end at byte 57, past the limit, so the comment stops one byte short instead of splitting it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetCell(UserName, sizeof UserName, c.userName.c_str());
    char out[256];
    MakeDefaultComment(*script, c.text.c_str(), out, sizeof out);
    EXPECT_EQ(SjisToUtf8(out), SjisToUtf8(c.expected));
    EXPECT_LE(std::strlen(out), SAVE_COMMENT_DEFAULT);
  }
}

// ---------------------------------------------------------------- saving

TEST_F(SlotScreen, SavingAsksForTheCommentAndWritesTheSlotOnlyOnOk) {
  const std::string story = std::string(kWindow0) + "bg room FADE_SET\r\nvo \"\"\r\nmsg2 " + J("案内役") + "\r\n" +
                            J("「こんにちは」abc") + "\r\nret\r\n";
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    // Both passes share the live record, so it is cleared to keep the first run's state out of the
    // second.
    SaveData.Reset();
    g_comment = CommentAnswer{};
    g_comment.ok = ok;
    // Opened while the message waits, as the icon bar opens it.
    At(300, [&] { script->RunSaveLoadScreen(0); });
    // Page 0, place 0 is slot 1. The press comes at 1100, the label is looked at at 1500, and the
    // cancel at 2000 leaves the screen so that the last click reaches the message.
    ClickOn(1000, kPlace0X, kPlace0Y);
    bool labelShown = false;
    At(1500, [&] { labelShown = S(340).Bitmap() != nullptr; });
    PressAt(2000, INPUT_CANCEL);
    ClickAt(2500);  // ends the message
    ASSERT_EQ(RunStory(story), 1);
    EXPECT_EQ(g_comment.shown, 1);
    EXPECT_EQ(g_comment.proposed, "案内役「こんにちは」");
    EXPECT_EQ(Exists("Save001.dat"), ok);
    EXPECT_EQ(labelShown, ok) << "the place shows its date once written";
    if (ok) {
      // The comment lies at byte 3738 of the file; reading from there as a C string stops at its
      // terminating zero.
      EXPECT_EQ(SjisToUtf8(File("Save001.dat").c_str() + 3738), "案内役「こんにちは」");
    }
    // The next pass needs an empty slot again, or the overwrite question would come up. After
    // Cancel there is no file, and remove then just returns false.
    std::filesystem::remove(dir.Path() + "/Save001.dat");
  }
  EXPECT_TRUE(boxes.empty()) << "an empty slot is written without the overwrite question";
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SlotScreen, OverwritingAsksWithYesAsTheDefault) {
  ASSERT_EQ(RunText(kWindow0), 1);
  struct Case {
    const char* what;
    int answer;  // 0: the default button
    bool replaced;
  } cases[] = {{"Enter writes", 0, true}, {"No keeps the file", IDNO, false}, {"Yes writes", IDYES, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old save is written anew in each pass, because the pass before may have replaced it.
    MakeSave(3, "古いセーブ");
    const std::string before = File("Save003.dat");
    std::vector<unsigned> types;
    SetBoxHook([&](const BoxRecord& r) {
      boxes.push_back(r.text);
      types.push_back(r.type);
      // Zero stands for pressing Enter: the answer is then worked out from the box's own flags,
      // which ties the expected result to the default button the screen asked for.
      return c.answer ? c.answer : DefaultBoxAnswer(r.type);
    });
    boxes.clear();
    g_comment.given = J("新しいセーブ");
    WriteScript("story", "save\r\n");
    ASSERT_TRUE(script->LoadScript("scr\\story.scr", &SaveData, true));
    // Rows are 95 pixels apart (175 - 80), so the third one is at y = 270.
    ClickOn(200, kPlace0X, kPlace1Y + 95);  // place 2: slot 3
    PressAt(1000, INPUT_CANCEL);
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "上書きしてよろしいですか？");
    // No MB_DEFBUTTON flag is present, which makes the first button, Yes, the default. The erase
    // question differs in just this.
    EXPECT_EQ(types[0], static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
    if (c.replaced)
      EXPECT_EQ(SjisToUtf8(File("Save003.dat").c_str() + 3738), "新しいセーブ");
    else
      EXPECT_EQ(File("Save003.dat"), before) << "byte for byte";
  }
}

// ---------------------------------------------------------------- erasing

TEST_F(SlotScreen, EraseModeDeletesTheSlotsFilesAfterYes) {
  ASSERT_EQ(RunText(kWindow0), 1);
  struct Case {
    const char* what;
    bool damaged;
    int answer;
    bool erased;
  } cases[] = {{"Yes erases", false, IDYES, true}, {"No keeps", false, IDNO, false},
               {"a damaged slot can be erased", true, IDYES, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.damaged)
      Put("Save011.dat", "not a save");
    else
      MakeSave(11, "消すかもしれない");
    // The two pictures are put beside the data file in the damaged case too, since erasing has to
    // remove all three files.
    Put("Save011s.bmp", MakeBmp(TestPicture(150, 45, 0xFF00FF00u), BmpKind::Rgb24));
    Put("Save011b.bmp", MakeBmp(TestPicture(300, 200, 0xFF00FF00u), BmpKind::Rgb24));
    std::vector<unsigned> types;
    SetBoxHook([&](const BoxRecord& r) {
      boxes.push_back(r.text);
      types.push_back(r.type);
      return c.answer;
    });
    boxes.clear();
    // A page holds ten slots, so page 1, place 0 is slot 1 * 10 + 0 + 1 = 11.
    LastLoadPage = 1;
    WriteScript("story", "load\r\n");
    ASSERT_TRUE(script->LoadScript("scr\\story.scr", &SaveData, true));
    bool thumbnail = false, button = false;
    // Looked at before the switch is pressed at 300, so it shows the slot as the screen opened,
    // damaged or not.
    At(150, [&] {
      thumbnail = S(350).Bitmap() != nullptr;
      button = S(360).Bitmap() != nullptr;
    });
    // Needed in every pass: the mode is still on from the pass before, but opening the screen
    // clears it.
    ClickOn(200, kSwitchX, kSwitchY);  // the on switch
    ClickOn(600, kPlace0X, kPlace0Y);
    bool eraseModeStays = false;
    At(1000, [&] { eraseModeStays = SaveLoadEraseMode == 1 && S(337).Frame() == 2; });
    PressAt(1200, INPUT_CANCEL);
    ASSERT_EQ(Run(), 1);
    EXPECT_TRUE(thumbnail);
    EXPECT_TRUE(button);
    EXPECT_TRUE(eraseModeStays);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "消去してよろしいですか？");
    EXPECT_EQ(types[0], static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)) << "No preselected";
    for (const char* name : {"Save011.dat", "Save011s.bmp", "Save011b.bmp"}) EXPECT_EQ(Exists(name), !c.erased) << name;
  }
  EXPECT_EQ(SaveLoadEraseMode, 1) << "cleared only when the screen opens";
}

// ---------------------------------------------------------------- pages

TEST_F(SlotScreen, TheNewestSaveChoosesTheFirstPage) {
  ASSERT_EQ(RunText(kWindow0), 1);
  struct Case {
    const char* what;
    uint8_t newest;     // SaveLoadNew
    // Dates are packed as yyyymmdd and times as hhmmss. The third case shows that the date is
    // compared first: midnight on the 2nd beats 23:59:59 on the 1st.
    int32_t date5, time5, date23, time23;
    int expected;
  } cases[] = {
      {"equal stamps: the higher slot", 1, 20240102, 101010, 20240102, 101010, 2},
      {"a later time", 1, 20240102, 101011, 20240102, 101010, 0},
      {"a later date", 1, 20240101, 235959, 20240102, 0, 2},
      {"off: the page shown last", 0, 20240102, 101011, 20240102, 101010, 5},
  };
  // Slot 5 is on page (5 - 1) / 10 = 0 and slot 23 on page (23 - 1) / 10 = 2, so the page tells
  // which save was taken as the newest.
  MakeSave(5, "五");
  MakeSave(23, "二十三");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The stamps are set after both files have been written, since writing a file would change its
    // time again.
    SetStamp("Save005.dat", c.date5, c.time5);
    SetStamp("Save023.dat", c.date23, c.time23);
    SaveLoadNew = c.newest;
    // Neither save is on page 5, so opening there can come only from the remembered page.
    LastLoadPage = 5;
    WriteScript("story", "load\r\n");
    ASSERT_TRUE(script->LoadScript("scr\\story.scr", &SaveData, true));
    int tab = -1;
    At(100, [&] {
      for (int p = 0; p < 8; ++p)
        if (S(381 + p).Frame() == 2) tab = p;
    });
    PressAt(200, INPUT_CANCEL);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(tab, c.expected);
    EXPECT_EQ(LastLoadPage, c.expected);
  }
}

TEST_F(SlotScreen, PagesCycleAndLeavingGivesTheGameScreenBack) {
  const std::string story = std::string(kWindow0) + "bg room FADE_SET\r\nvo \"\"\r\n" + J("あいう") + "\r\nret\r\n";
  std::vector<uint32_t> game;
  At(300, [&] { game = Frame(); });
  At(400, [&] { script->RunSaveLoadScreen(0); });
  // Inside: down from page 0 wraps to 7, up twice comes to 1.
  PressAt(600, INPUT_PAGE_DOWN);
  int afterDown = -1;
  // Page 7 is on screen by now, yet the remembered page must still be 0.
  At(800, [&] { afterDown = LastSavePage; });
  PressAt(900, INPUT_PAGE_DOWN);
  PressAt(1000, INPUT_PAGE_UP);
  PressAt(1100, INPUT_PAGE_UP);
  PressAt(1200, INPUT_PAGE_UP);
  // Each sample falls between two presses: page 7 at 700, 6 at 950, 7 at 1050, 0 at 1150 after
  // wrapping upwards, and 1 at 1250.
  std::vector<int> tabs;
  for (int64_t t : {700, 950, 1050, 1150, 1250})
    At(t, [&] {
      int shown = -1;
      for (int p = 0; p < 8; ++p)
        if (S(381 + p).Frame() == 2) shown = p;
      tabs.push_back(shown);
      EXPECT_TRUE(script->IsSaveLoadScreenOpen());
    });
  std::vector<uint32_t> back;
  PressAt(1300, INPUT_CANCEL);
  At(1500, [&] { back = Frame(); });
  ClickAt(2000);
  ASSERT_EQ(RunStory(story), 1);
  EXPECT_EQ(tabs, (std::vector<int>{7, 6, 7, 0, 1}));
  EXPECT_EQ(afterDown, 0) << "the page is remembered when the screen is left";
  EXPECT_EQ(LastSavePage, 1);
  EXPECT_FALSE(script->IsSaveLoadScreenOpen());
  // Without this check two frames that were never taken would compare equal, both being empty.
  ASSERT_FALSE(game.empty());
  EXPECT_EQ(back, game);
}

// ---------------------------------------------------------------- loading

TEST_F(SlotScreen, LoadingAFilledSlotGoesBackToItsMessage) {
  // Two messages; the save is made while the first waits. A damaged slot 2 and
  // an empty slot 3 are clicked before slot 1.
  const std::string story = std::string(kWindow0) + "A=1\r\nvo \"\"\r\n" + J("いち") + "\r\nret\r\n" +
                            "A=2\r\nvo \"\"\r\n" + J("に") + "\r\nret\r\nload\r\nA=3\r\n";
  Put("Save002.dat", std::string(1000, 'x'));
  // A is 1 at this moment. The second message sets it to 2, so finding 1 again after the load
  // proves that the variables came from the file.
  At(200, [&] { MakeSave(1, "最初の台詞"); });
  ClickAt(500);
  ClickAt(1000);
  ClickOn(1500, kPlace0X, kPlace1Y);  // damaged: the loader's message, the screen stays
  // The pointed place's comment is the only two-byte text drawn meanwhile.
  std::string damagedComment;
  bool stayed = false;
  At(1550, [&] {
    SetTextDrawHook([&](const DrawnChar& c) {
      // The code holds the lead byte on top: 0x82A0 is appended as 0x82, 0xA0, the order Shift-JIS
      // text has in memory.
      if (c.code > 0xFF) damagedComment += {char(c.code >> 8), char(c.code & 0xFF)};
    });
  });
  At(1800, [&] {
    stayed = script->IsSaveLoadScreenOpen();
    SetTextDrawHook(nullptr);
  });
  ClickOn(2000, kPlace0X, kPlace1Y + 95);  // empty: nothing
  ClickOn(2500, kPlace0X, kPlace0Y);       // slot 1
  // Both start with values that fail the checks, so the test cannot pass if the action at 2900
  // never runs.
  int32_t a = 0;
  bool open = true;
  At(2900, [&] {
    a = SaveData.Vars[0];
    open = script->IsSaveLoadScreenOpen();
  });
  ClickAt(3000);  // the first message again
  ClickAt(3500);  // the second
  PressAt(4000, INPUT_CANCEL);  // the screen once more: leave
  ASSERT_EQ(RunStory(story), 1);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(SjisToUtf8(damagedComment), "［読み込めないセーブデータ］");
  // Exactly one box: the damaged slot brought it up, and the click on the empty slot added none.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "SCRIPT (10185)\n" + SjisToUtf8(SaveFileMessage(SAVE_PLACE_DAMAGED)) + " ");
  EXPECT_EQ(a, 1) << "the game is back at the saved message";
  EXPECT_FALSE(open);
  // Leaving the second screen without loading lets the script go on past `load` to its last
  // statement.
  EXPECT_EQ(Var('A'), 3);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
