// The main loop's return to the title: the real loop runs the opening script;
// the debug window (a script error) stands in for the player's title question.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/main_form.h"
#include "settings/settings.h"
#include "dialogs/forms.h"
#include "fixtures/psd_writer.h"
#include "fixtures/qt_app.h"
#include "fixtures/temp_dir.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/boxes.h"
#include "script/debug_flags.h"
#include "script/message.h"
#include "script/save_data.h"
#include "script/script.h"
#include "sound/ds.h"

namespace {
std::function<void()> g_onError;
void OnScriptError(const ScriptErrorRecord&) { g_onError(); }

class ReturnToTitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    EnterAsProgramFolder(dir.Path());
    std::filesystem::create_directories(dir.Path() + "/scr");
    std::filesystem::create_directories(dir.Path() + "/cg");
    // A character "abc" in the centre and its face "kbc".
    WritePicture("cg/abc.psd", 100, 300);
    WritePicture("cg/kbc.psd", 80, 80);
    keptNoActive = SystemNoActive;
    SystemNoActive = 1;  // the loop runs whether or not the window is in front
    SaveData.Reset();
    ForceFaceWindow = 0;
    form = new TMainForm(1, KalenoArgv(), false);
    MainForm = form;
    if (!DebugForm) DebugForm = new TDebugForm;
    SetScriptErrorHook(OnScriptError);
    SetBoxHook([](const BoxRecord&) { return IDOK; });
    Display = new CDIB;
    ASSERT_TRUE(Display->Init(nullptr, true));
    CreateSprites();
    for (int i = 0; i < CHANNEL_COUNT; ++i) Channels[i] = new CDSB(i);
    Script = new CScript;
  }
  void TearDown() override {
    form->FormDestroy();
    MainForm = nullptr;
    delete form;
    SetScriptErrorHook(nullptr);
    SetBoxHook(nullptr);
    SystemNoActive = keptNoActive;
    DebugIgnoreBranches = DebugAutoSelect = 0;
    ForceFaceWindow = 0;
  }
  void WritePicture(const std::string& rel, int w, int h) {
    std::ofstream(dir.Path() + "/" + rel, std::ios::binary) << MakePsd(LayeredPsd({TestPicture(w, h, 0xFF8080FF)}, false));
  }
  void WriteOpening(const std::string& text) {
    std::ofstream(dir.Path() + "/scr/_Open.scr", std::ios::binary)
        << "N\r\nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nsp 1 abc FADE_NONE\r\n" << text;
  }
  static bool FaceShown() { return Sprites[SPRITE_FACE] && Sprites[SPRITE_FACE]->IsReady(); }

  TempDir dir{"title-return"};
  TMainForm* form = nullptr;
  uint8_t keptNoActive = 0;
};
}  // namespace

// One route asks for faces in every window; after the return to the title the
// next play's message, in a window without faces, shows none.
TEST_F(ReturnToTitleTest, AReturnToTheTitleUndoesTheRoutesSwitches) {
  WriteOpening("forth_kao_win\r\nF2023=1\r\nvo abc0001\r\nreturn_now\r\n");
  ASSERT_TRUE(Script->LoadScript("scr\\_Open.scr", &SaveData, true));
  int errors = 0;
  bool faceBefore = false, faceAfter = true;
  g_onError = [&] {
    if (++errors == 1) {
      faceBefore = FaceShown();
      DebugIgnoreBranches = DebugAutoSelect = 1;
      WriteOpening("vo abc0001\r\ncheck_now\r\n");
      form->ReturnToTitle = 1;  // the player said yes to the title question
    } else {
      faceAfter = FaceShown();
      form->Terminating = 1;
    }
  };
  form->RunMainLoop();
  EXPECT_EQ(errors, 2);
  EXPECT_TRUE(faceBefore) << "forth_kao_win puts the face in a plain window";
  EXPECT_FALSE(faceAfter);
  EXPECT_EQ(ForceFaceWindow, 0);
  EXPECT_EQ(DebugIgnoreBranches, 0);
  EXPECT_EQ(DebugAutoSelect, 0);
  EXPECT_EQ(SaveData.Flags[FLAG_READ_MARKS_OFF], 0);
}

// A dropped script keeps the game state, but not the slot names, the read-mark
// switch, the darkening flag, the debug branches; faces stay as the route set.
TEST_F(ReturnToTitleTest, ADroppedScriptKeepsTheGameButClearsSlotNamesAndTwoFlags) {
  WriteOpening("forth_kao_win\r\nF2023=1\r\nF2034=1\r\nA=5\r\nF10=1\r\nreturn_now\r\ncheck_now\r\n");
  ASSERT_TRUE(Script->LoadScript("scr\\_Open.scr", &SaveData, true));
  int errors = 0;
  std::string slotBefore;
  g_onError = [&] {
    if (++errors == 1) {
      slotBefore = SaveData.SlotName[1];
      DebugIgnoreBranches = DebugAutoSelect = 1;
      form->DroppedScript = 1;
      form->ReturnToTitle = 1;
    } else {
      form->Terminating = 1;
    }
  };
  form->RunMainLoop();
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(slotBefore, "abc");
  for (auto& name : SaveData.SlotName) EXPECT_EQ(name[0], 0);
  EXPECT_EQ(SaveData.Flags[FLAG_READ_MARKS_OFF], 0);
  EXPECT_EQ(SaveData.Flags[FLAG_DARKEN], 0);
  EXPECT_EQ(SaveData.Vars[0], 5);
  EXPECT_EQ(SaveData.Flags[10], 1);
  EXPECT_EQ(ForceFaceWindow, 1);
  EXPECT_EQ(DebugIgnoreBranches, 0);
  EXPECT_EQ(DebugAutoSelect, 0);
}
