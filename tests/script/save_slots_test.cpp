// Save files and the special slots through the real interpreter on a GDI
// display: the backlog ring, the file a save writes, loads that restore the
// moment of the save (down to the frame) and loads that are refused, a failed
// write, the jump ahead and the way back, and the flag file.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>

#include "graphics/dib.h"
#include "graphics/picture_support.h"
#include "message_support.h"
#include "platform/present.h"
#include "script/save_slots.h"
#include "script/slot_menu.h"

namespace {

std::string J(const char* utf8) { return Utf8ToSjis(utf8); }
void NoPresent() {}

constexpr uint32_t kRoom = 0x204060, kHall = 0x80A0C0;

// Two voiced messages in two scenes; A and F1500 change between them.
const std::string kStory = std::string(kWindow0) +
                           "bg room FADE_SET\r\nA=1\r\nvo \"\"\r\n" + "\x82\xa0\x82\xa2\x82\xa4" + "\r\nret\r\n" +
                           "bg hall FADE_SET\r\nA=2\r\nvo \"\"\r\n" + "\x82\xa6\x82\xa8" + "\r\nret\r\n";

class SaveSlots : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    SetPresentHook(NoPresent);
    WriteFile(dir.Path() + "/cg/room.bmp", MakeBmp(TestPicture(1024, 600, 0xFF000000u | kRoom), BmpKind::Rgb24));
    WriteFile(dir.Path() + "/cg/hall.bmp", MakeBmp(TestPicture(1024, 600, 0xFF000000u | kHall), BmpKind::Rgb24));
    MessageReaded = 0;  // read text in its own grey would tell the two runs apart
    SelectUnread = 0;
    menu_ = SlotMenu();
  }
  void TearDown() override {
    SetPresentHook(nullptr);
    script->FastForward = 0;
    SlotMenu() = menu_;
    MessageTest::TearDown();
  }
  uint32_t Pixel(int x, int y) const { return Display->FrameBits()[y * SCREEN_WIDTH + x] & 0xFFFFFF; }
  static std::string RecordBytes() {
    return std::string(reinterpret_cast<const char*>(&SaveData), sizeof SaveData);
  }
  // A save of the story's first message, made by the real quick save.
  void MakeQuickSave() {
    PressAt(100, INPUT_SHIFT_F2);
    ClickAt(2000);
    ClickAt(3000);
    ASSERT_EQ(RunStory(), 1);
    ASSERT_TRUE(Exists("Save800.dat"));
  }

  // Runs the story as scr\story.scr, the script a save names.
  int RunStory(const std::string& text = kStory) {
    WriteScript("story", text);
    if (!script->LoadScript("scr\\story.scr", &SaveData, true)) return -1;
    SetCell(SaveData.ScriptName, sizeof SaveData.ScriptName, "story");
    return Run();
  }
  // Colours as the display draws them (its blend may be one step off).
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
    return true;
  }

  RenderModeScope display_{false};
  SlotMenuItems menu_;
};

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// ---------------------------------------------------------------- the ring

TEST_F(SaveSlots, TheRingKeepsTheLast256MessagesAndTheirSpeakers) {
  HoldCtrl();  // every click wait goes on at once
  SetCell(UserName, sizeof UserName, J("太郎").c_str());
  for (int messages : {3, 300}) {
    SaveData.Reset();
    std::string text = kWindow0;
    for (int i = 0; i < messages; ++i) text += "vo \"\"\r\nmsg2 " + J("●名●") + "\r\n" + J("あ") + "\r\nret\r\n";
    ASSERT_EQ(RunText(text), 1);
    ASSERT_TRUE(script->WriteSaveSlot(7));
    const std::string file = File("Save007.dat");
    const int32_t head = messages % 256, count = std::min(messages, 256);
    EXPECT_EQ(U32(file, 3994), uint32_t(head)) << messages;
    EXPECT_EQ(U32(file, 3999), uint32_t(count)) << messages;
    EXPECT_EQ(file[3998], messages > 255 ? 1 : 0) << messages;
    const size_t newest = 4003 + 4235 * ((head + 255) % 256);
    EXPECT_EQ(SjisToUtf8(file.c_str() + newest + 4), SjisToUtf8(UserName)) << "the hero's name, not the mark";
    EXPECT_EQ(SjisToUtf8(file.c_str() + newest + 36), "あ\n");
    EXPECT_EQ(file[newest + 4234], 1) << "complete";
  }
}

TEST_F(SaveSlots, AChoiceEntryIsRewrittenInPlaceOnceTaken) {
  ASSERT_EQ(RunText(kWindow0), 1);
  script->RecordBacklogEntry(1, J("\n選択肢【Ａ】\n\n").c_str(), 1);  // nothing to rewrite yet
  EXPECT_EQ(+SaveData.BacklogCount, 1);
  SaveData.Reset();
  script->RecordBacklogEntry(0, "", 0);
  script->RecordBacklogEntry(0, J("\n選択肢【未選択】\n\n").c_str(), 1);
  script->RecordBacklogEntry(1, J("\n選択肢【Ａ】\n\n").c_str(), 1);
  EXPECT_EQ(+SaveData.BacklogHead, 1);
  EXPECT_EQ(+SaveData.BacklogCount, 1);
  EXPECT_EQ(SjisToUtf8(SaveData.Backlog[0].PageText), "\n選択肢【Ａ】\n\n");
  EXPECT_STREQ(SaveData.Backlog[0].Speaker, "");
  // Long texts are cut on a character boundary.
  std::string wide;
  for (int i = 0; i < 600; ++i) wide += J("あ");
  script->RecordBacklogEntry(1, wide.c_str(), 1);
  EXPECT_EQ(std::strlen(SaveData.Backlog[0].PageText), 1022u);
}

// ---------------------------------------------------------------- writing and loading

TEST_F(SaveSlots, ASaveHoldsTheSceneOfItsMessageAndComesBackToIt) {
  const std::string p40(40, 'p'), p31(31, 'p');
  WriteFile(dir.Path() + "/cg/" + p40 + ".bmp", MakeBmp(TestPicture(1024, 600, 0xFF000000u | kRoom), BmpKind::Rgb24));
  struct Case {
    const char* what;
    std::string picture;  // the background as the message starts
    std::string voice;
    std::string after;    // run while the message waits
    std::string expected;  // the background after the load
    bool ring;             // the message is in the ring
  } cases[] = {
      {"normal", "room", "", "bg hall FADE_SET\r\n", "room", true},
      {"empty ring", "room", "", "", "room", false},
      {"long picture name, kept", p40, "", "", p40, true},
      // An entry keeps 31 bytes of a name: a scene changed since comes back cut.
      {"long picture name, cut", p40, "", "bg hall FADE_SET\r\n", p31, true},
      {"voice list", "room", "v_a0001:v_b0002", "", "room", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveData.Reset();
    g_scriptErrors.clear();
    boxes.clear();
    const std::string start = std::string(kWindow0) + "bg " + c.picture + " FADE_SET\r\nA=3\r\n";
    if (c.ring) {
      WriteScript("story", start + "vo \"" + c.voice + "\"\r\n" + J("あ") + "\r\n" + c.after + "ret\r\n" +
                               "A=4\r\nvo \"\"\r\n" + J("い") + "\r\nret\r\n");
      ASSERT_TRUE(script->LoadScript("scr\\story.scr", &SaveData, true));
      SetCell(SaveData.ScriptName, sizeof SaveData.ScriptName, "story");
      At(100, [&] { EXPECT_TRUE(script->WriteSaveSlot(5)); });
      ClickAt(500);
      ClickAt(1000);
      ASSERT_EQ(Run(), 1);
    } else {
      // Saved before any message: the live scene is the saved one.
      WriteScript("story", start);
      ASSERT_TRUE(script->LoadScript("scr\\story.scr", &SaveData, true));
      SetCell(SaveData.ScriptName, sizeof SaveData.ScriptName, "story");
      ASSERT_EQ(Run(), 1);
      EXPECT_TRUE(script->WriteSaveSlot(5));
      SaveData.Vars[0] = 4;
      SetCell(SaveData.SlotName[0], sizeof SaveData.SlotName[0], "hall");
    }
    const std::string live = SaveData.SlotName[0];

    const std::string file = File("Save005.dat");
    ASSERT_EQ(file.size(), 1088475u);
    uint32_t sum = 0;
    for (size_t i = 4; i < file.size(); ++i) sum += uint8_t(file[i]);
    EXPECT_EQ(U32(file, 0), sum);
    EXPECT_EQ(file.substr(4, 4), std::string("\xE8\x03\x00\x00", 4));
    EXPECT_STREQ(file.c_str() + 8, "story");

    SaveData.Flags[1500] = 9;  // the running game's persistent flag wins
    SaveData.Flags[2030] = 9;  // the file's F2021.. win
    ASSERT_EQ(script->LoadSaveSlot(5, 1), 1);
    EXPECT_EQ(Var('A'), 3);
    EXPECT_EQ(SaveData.Flags[1500], 9);
    EXPECT_EQ(SaveData.Flags[2030], 0);
    EXPECT_EQ(+SaveData.BacklogCount, 0) << "the saved message leaves the ring to run again";
    EXPECT_EQ(SaveData.SlotName[0], c.expected);
    EXPECT_EQ(script->NewPage, 1);
    EXPECT_EQ(MessageWindowShown, 1);
    if (c.ring) {
      EXPECT_EQ(live, c.after.empty() ? c.picture : "hall") << "a save leaves the live scene as it is";
      EXPECT_STREQ(SaveData.VoiceName, c.voice.c_str());
      // The game goes on from the voice statement of the saved message.
      ClickAt(500);
      ClickAt(1000);
      ASSERT_EQ(Run(), 1);
      EXPECT_EQ(Var('A'), 4);
      EXPECT_EQ(+SaveData.BacklogCount, 2);
    }
    if (c.expected == p31) {
      ASSERT_FALSE(Messages().empty());
      EXPECT_EQ(Messages()[0].rfind("ファイルが存在しない", 0), 0u) << Messages()[0];
    } else {
      EXPECT_EQ(Messages(), std::vector<std::string>{});
    }
    EXPECT_EQ(boxes, std::vector<std::string>{});
  }
}

TEST_F(SaveSlots, QuickSaveThenQuickLoadShowsTheSavedMomentAgain) {
  VoiceGuide = 1;
  std::vector<uint32_t> saved, loaded;
  bool noteSeen = false;
  int noteX = 0, noteY = 0;
  message_test::g_onNow = [&] {
    if (Sprites[406]->IsReady()) noteSeen = true, noteX = Sprites[406]->X(), noteY = Sprites[406]->Y();
  };
  At(50, [&] { saved = Frame(); });
  PressAt(100, INPUT_SHIFT_F2);
  ClickAt(2000);
  // The second scene, then Shift+F1 back to the first.
  At(2500, [&] { EXPECT_PRED2(Near, Pixel(500, 100), kHall); });
  PressAt(3000, INPUT_SHIFT_F1);
  At(4000, [&] { loaded = Frame(); });
  ClickAt(4500);
  ClickAt(5500);
  ASSERT_EQ(RunStory(), 1);
  message_test::g_onNow = nullptr;

  EXPECT_TRUE(noteSeen);
  EXPECT_EQ(noteX, 1024 - 28 * 13);
  EXPECT_EQ(noteY, 4);
  EXPECT_FALSE(Sprites[406]->IsReady());
  ASSERT_EQ(saved.size(), loaded.size());
  EXPECT_PRED2(Near, saved[100 * SCREEN_WIDTH + 500], kRoom);
  EXPECT_TRUE(saved == loaded) << "the frame after the load is the frame of the save";
  EXPECT_EQ(Var('A'), 2);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_EQ(boxes, std::vector<std::string>{});
  EXPECT_TRUE(SlotMenu().CmQLoad.Enabled == false) << "the wait is over: the slot items are off";
  EXPECT_EQ(SjisToUtf8(SlotMenu().CmQLoad.Caption).rfind("クイックロード(&1) 20", 0), 0u)
      << SjisToUtf8(SlotMenu().CmQLoad.Caption);
}

TEST_F(SaveSlots, RefusedLoadsLeaveTheGameAsItWas) {
  MakeQuickSave();
  const std::string good = File("Save800.dat");
  auto stamp = [](std::string b) {
    uint32_t sum = 0;
    for (size_t i = 4; i < b.size(); ++i) sum += uint8_t(b[i]);
    std::memcpy(b.data(), &sum, 4);
    return b;
  };
  auto withAt = [&](size_t at, const std::string& bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return stamp(b);
  };
  std::string flipped = good;
  flipped[5000] ^= 0x01;
  const std::string kDamaged = "SCRIPT (10185)\nセーブデータが壊れています ";
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file
    std::string box;
    std::string error;
  } cases[] = {
      {"flipped byte", flipped, kDamaged, ""},
      {"version 999", withAt(4, std::string("\xE7\x03\x00\x00", 4)), "SCRIPT (10190)\nセーブデータのバージョンが違います ", ""},
      {"one byte short", good.substr(0, good.size() - 1), kDamaged, ""},
      {"one byte long", good + '\0', kDamaged, ""},
      {"missing", "", "SCRIPT (10171)\nセーブデータがありません Save800.dat", ""},
      {"script outside", withAt(8, std::string("..\\x\0", 5)), kDamaged, ""},
      {"picture outside", withAt(2224, std::string("\\x\0", 3)), kDamaged, ""},
      {"voice outside", withAt(3454, std::string("v_a:..\\x\0", 9)), kDamaged, ""},
      {"backlog name outside", withAt(4003 + 3918, std::string("a:b\0", 4)), kDamaged, ""},
      {"missing script", withAt(8, std::string("gone\0", 5)), "", "ファイルが存在しない scr\\gone.scr"},
      // There, but it does not load: the game is put back as it was.
      {"empty script", withAt(8, std::string("empty\0", 6)), "", "サイズがおかしい"},
  };
  WriteScript("empty", "");
  std::filesystem::resize_file(dir.Path() + "/scr/empty.scr", 0);
  // The game stands at the end of the story.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.Path() + "/Save800.dat");
    if (!c.bytes.empty()) Put("Save800.dat", c.bytes);
    boxes.clear();
    g_scriptErrors.clear();
    const std::string record = RecordBytes();
    const int32_t position = script->Position, line = script->Line;
    EXPECT_EQ(script->LoadSaveSlot(800, 1), 0);
    EXPECT_TRUE(RecordBytes() == record);
    EXPECT_EQ(script->Position, position);
    EXPECT_EQ(script->Line, line);
    EXPECT_EQ(boxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    if (c.error.empty()) {
      EXPECT_EQ(Messages(), std::vector<std::string>{});
    } else {
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_EQ(Messages()[0].rfind(c.error, 0), 0u) << Messages()[0];
    }
  }
  // A multi-voice list is a list, not a path with a drive.
  Put("Save800.dat", withAt(3454, std::string("v_a0001:v_b0002\0", 16)));
  EXPECT_EQ(script->LoadSaveSlot(800, 1), 1);
}

// A record holds whatever its file holds: window and name plate geometry, the
// pictures' places and the screen pan at the ends of their ranges load, and
// rebuild after a jump ahead, without overflow; the text starts where the
// sums saturate, as a window statement's do.
TEST_F(SaveSlots, ARecordAtTheEndsOfItsRangesLoadsAndRebuilds) {
  MakeQuickSave();
  const std::string good = File("Save800.dat");
  for (int32_t v : {INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(v);
    auto rec = std::make_unique<tagSAVE_DATA>();
    std::memcpy(static_cast<void*>(rec.get()), good.data(), sizeof *rec);
    // The record is packed: its numbers are written through their offsets.
    char* bytes = reinterpret_cast<char*>(rec.get());
    for (size_t w : {offsetof(tagSAVE_DATA, ActiveWindow), offsetof(tagSAVE_DATA, MessageWindowDef),
                     offsetof(tagSAVE_DATA, NamePlateDef), offsetof(tagSAVE_DATA, NovelWindowDef)})
      for (size_t i = 0; i < 10; ++i) std::memcpy(bytes + w + offsetof(tagWINDOW_DEF, Geometry) + 4 * i, &v, 4);
    for (size_t slot = 0; slot < SLOT_COUNT; ++slot) {
      std::memcpy(bytes + offsetof(tagSAVE_DATA, SlotX) + 4 * slot, &v, 4);
      std::memcpy(bytes + offsetof(tagSAVE_DATA, SlotY) + 4 * slot, &v, 4);
    }
    rec->ScreenPan = v < 0 ? INT16_MIN : INT16_MAX;
    rec->StampChecksum();
    Put("Save800.dat", std::string(reinterpret_cast<const char*>(rec.get()), sizeof *rec));
    const int32_t textX = v < 0 ? -GEOMETRY_LIMIT : GEOMETRY_LIMIT;
    ASSERT_EQ(script->LoadSaveSlot(800, 1), 1);
    EXPECT_EQ(script->TextX, textX);
    script->PresentFrame(1);
    script->FastForward = 1;
    script->RebuildSceneFromState();
    EXPECT_EQ(script->TextX, textX);
    script->PresentFrame(1);
  }
}

// A save's window numbers size the text page, the backlog page (flat, or with
// the older messages' rows above the screen) and the name boxes. Beyond what
// the screen shows, or empty, each is a box that cannot be made: its one box,
// no pages asked for, and the game goes on; up to the screen each is made as
// the numbers say.
TEST_F(SaveSlots, WindowSizesBeyondTheScreenAreBoxesThatCannotBeMade) {
  MakeQuickSave();
  const std::string good = File("Save800.dat");
  const uint8_t logOld = LogOld;
  struct Case {
    const char* what;
    bool plate;                                   // the numbers are the name plate's
    std::vector<std::pair<int, int32_t>> fields;  // geometry index, value
    bool page, flatLog, oldLog, nameBox;          // made?
  };
  const Case cases[] = {
      {"262143 high", false, {{3, 262143}}, false, false, true, true},
      {"a row taller than the screen", false, {{3, 601}}, false, false, true, true},
      {"as high as the screen", false, {{3, 600}}, true, true, true, true},
      {"no height", false, {{3, 0}}, false, false, true, true},
      {"a negative height", false, {{3, -5}}, false, false, true, true},
      {"the highest number", false, {{3, INT32_MAX}}, false, false, true, true},
      {"a backlog page 1048576 wide", false, {{2, 1 << 20}}, true, false, true, true},
      {"a backlog page as wide as the screen", false, {{2, 1024}}, true, true, true, true},
      {"a backlog page with no width", false, {{2, 0}}, true, false, true, true},
      {"100000 columns and rows", false, {{8, 100000}, {9, 100000}}, true, true, false, true},
      {"16 rows, a screen of them above", false, {{9, 16}}, true, true, true, true},
      {"a name box 262143 high", true, {{3, 262143 - 28}}, true, true, true, false},
      {"a name box as high as the screen", true, {{3, 600 - 28}}, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rec = std::make_unique<tagSAVE_DATA>();
    std::memcpy(static_cast<void*>(rec.get()), good.data(), sizeof *rec);
    char* bytes = reinterpret_cast<char*>(rec.get());
    std::vector<size_t> windows = {offsetof(tagSAVE_DATA, NamePlateDef)};
    if (!c.plate) windows = {offsetof(tagSAVE_DATA, ActiveWindow), offsetof(tagSAVE_DATA, MessageWindowDef)};
    for (size_t w : windows)
      for (auto [i, v] : c.fields) std::memcpy(bytes + w + offsetof(tagWINDOW_DEF, Geometry) + 4 * i, &v, 4);
    rec->StampChecksum();
    Put("Save800.dat", std::string(bytes, sizeof *rec));
    boxes.clear();
    ASSERT_EQ(script->LoadSaveSlot(800, 1), 1);
    int refused = !c.page;
    ASSERT_EQ(S(34).Bitmap() != nullptr, c.page);
    if (c.page) EXPECT_EQ(S(34).Bitmap()->Height(), c.plate || c.fields[0].first != 3 ? 170 : c.fields[0].second);

    // The plate's name box, then the backlog page of a message with a speaker.
    script->SpeakerName = static_cast<char*>(std::calloc(NAME_BUFFER_MIN, 1));
    script->SpeakerNameSize = NAME_BUFFER_MIN;
    std::strcpy(script->SpeakerName, J("花子").c_str());
    script->DrawNamePlate(1, TEXT_WHITE);
    EXPECT_EQ(S(43).Bitmap() != nullptr, c.nameBox);
    SaveData.BacklogHead = 1;
    SaveData.BacklogCount = 1;
    SetCell(SaveData.Backlog[0].Speaker, sizeof SaveData.Backlog[0].Speaker, J("花子").c_str());
    SetCell(SaveData.Backlog[0].PageText, sizeof SaveData.Backlog[0].PageText, J("あ\n").c_str());
    for (uint8_t old : {0, 1}) {
      LogOld = old;
      script->DrawBacklogPage(1, 0);
      EXPECT_EQ(S(85).Bitmap() != nullptr, old ? c.oldLog : c.flatLog) << "LogOld " << int(old);
      EXPECT_EQ(S(93).Bitmap() != nullptr, c.nameBox);
      refused += !(old ? c.oldLog : c.flatLog) + !c.nameBox;
    }
    refused += !c.nameBox;
    LogOld = logOld;
    EXPECT_EQ(boxes, std::vector<std::string>(refused, "SCRIPT (540)\nボックスが作れません "));
    // The page comes back as the game goes on.
    script->DrawNamePlate(0, TEXT_WHITE);
    script->PresentFrame(1);
    for (int i : {85, 93}) S(i).Release();
  }
}

TEST_F(SaveSlots, AFailedWriteSaysSoAndKeepsTheOldFile) {
  MakeQuickSave();
  const std::string old = File("Save800.dat");
  // A folder where the temporary file would go: even root cannot write it.
  std::filesystem::create_directory(dir.Path() + "/Save800.dat.tmp" + std::to_string(getpid()));
  bool noteSeen = false;
  message_test::g_onNow = [&] { noteSeen = noteSeen || Sprites[406]->IsReady(); };
  SaveData.Reset();
  PressAt(100, INPUT_SHIFT_F2);
  ClickAt(2000);
  ClickAt(3000);
  ASSERT_EQ(RunStory(), 1);
  message_test::g_onNow = nullptr;
  EXPECT_FALSE(noteSeen);
  EXPECT_EQ(boxes, std::vector<std::string>{"SCRIPT (10138)\nセーブできませんでした "});
  EXPECT_TRUE(File("Save800.dat") == old);
  // Nor does a jump ahead start without its way back.
  boxes.clear();
  std::filesystem::create_directory(dir.Path() + "/Save600.dat.tmp" + std::to_string(getpid()));
  MessageWindowShown = 1;
  script->JumpToNextChoice();
  EXPECT_EQ(script->FastForward, 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"SCRIPT (10138)\nセーブできませんでした "});
}

// ---------------------------------------------------------------- jumps

TEST_F(SaveSlots, AJumpAheadStopsAtUnreadTextAndRGoesBack) {
  SelectUnread = 1;
  SelectJumpYesNo = 1;
  SetBoxHook([this](const BoxRecord& r) {
    boxes.push_back(r.text);
    return IDYES;
  });
  WritePicture("cg/_Skip.psd", 8, 8, 0xFFFFFFFF);
  // The second message has never been read.
  ReadList.Clear();
  int skipMarkShown = 0;
  bool jumping = false;
  message_test::g_onNow = [&] {
    if (script->FastForward) jumping = true, skipMarkShown |= Sprites[407]->IsReady();
  };
  PressAt(100, INPUT_SHIFT_DOWN);
  At(1000, [&] {
    EXPECT_EQ(script->FastForward, 0);
    EXPECT_PRED2(Near, Pixel(500, 100), kHall) << "the scene of the unread message, rebuilt";
    EXPECT_FALSE(Sprites[407]->IsReady());
    EXPECT_TRUE(SlotMenu().CmReturn.Enabled);
    script->RequestReturnBeforeJump();  // the R key
  });
  At(2000, [&] { EXPECT_PRED2(Near, Pixel(500, 100), kRoom) << "back before the jump"; });
  ClickAt(2500);
  ClickAt(3500);
  ASSERT_EQ(RunStory(), 1);
  message_test::g_onNow = nullptr;
  EXPECT_TRUE(jumping);
  EXPECT_TRUE(skipMarkShown);
  EXPECT_TRUE(Exists("Save600.dat"));
  EXPECT_EQ(boxes, (std::vector<std::string>{"選択肢ジャンプしますか？", "選択肢ジャンプ前に戻りますか？"}));
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(SaveSlots, AJumpAheadStopsAtTheChoiceAndTheLastChoiceComesBack) {
  SelectJumpYesNo = 0;
  WritePicture("cg/sel.psd", 700, 40, 0xFF204060);
  WritePicture("cg/sel_S.psd", 700, 40, 0xFF80A0C0);
  for (const char* side : {"L", "R", "L_S", "R_S"}) WritePicture(std::string("cg/_WinSel") + side + ".psd", 20, 40, 0xFF204060);
  const std::string story = std::string(kWindow0) + "window_sel 1 300 0 0 0 212 10 0 0 0 0 sel 0 -4\r\n" +
                            "bg room FADE_SET\r\nA=1\r\nvo \"\"\r\n" + J("あ") + "\r\nret\r\n" +
                            "bg hall FADE_SET\r\nA=2\r\nvo \"\"\r\n" + J("い") + "\r\nret\r\n" +
                            "def_sel X\r\ndef_sel Y\r\nselect2 1\r\n" +
                            "bg room FADE_SET\r\nA=3\r\nvo \"\"\r\n" + J("う") + "\r\nret\r\n";
  PressAt(100, INPUT_SHIFT_DOWN);
  At(1000, [&] {
    EXPECT_EQ(script->FastForward, 0);
    EXPECT_EQ(script->ChoiceShown, 2) << "the choice waits";
    EXPECT_PRED2(Near, Pixel(500, 100), kHall) << "with the scene it was reached with";
    EXPECT_EQ(Var('A'), 2);
  });
  PressAt(1200, INPUT_DOWN);
  PressAt(1300, INPUT_DECIDE);
  // At the message after the choice: back to the last choice.
  At(2500, [&] {
    EXPECT_EQ(Var('A'), 3);
    EXPECT_TRUE(Exists("Save900.dat"));
    InputPressedMask |= INPUT_SHIFT_UP;
  });
  At(3500, [&] {
    EXPECT_TRUE(Exists("Save600.dat")) << "the way back before the jump to the last choice";
    EXPECT_PRED2(Near, Pixel(500, 100), kHall);
    EXPECT_EQ(Var('A'), 2);
  });
  ClickAt(4000);
  PressAt(4500, INPUT_DOWN);
  PressAt(4600, INPUT_DECIDE);
  ClickAt(5500);
  ASSERT_EQ(RunStory(story), 1);
  EXPECT_EQ(Var('A'), 3);
  EXPECT_EQ(Var('S'), 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(SaveSlots, AJumpWithNothingAheadShowsTheSceneAtTheEnd) {
  MessageWindowShown = 1;
  WriteScript("story", kStory);
  ASSERT_TRUE(script->LoadScript("scr\\story.scr", &SaveData, true));
  script->JumpToNextChoice();
  ASSERT_EQ(script->FastForward, 1);
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(script->FastForward, 0);
  EXPECT_STREQ(Sprites[0]->FileName(), "cg\\hall.bmp") << "the last scene, rebuilt";
  EXPECT_TRUE(Sprites[0]->IsVisible());
}

TEST_F(SaveSlots, TheLastChoiceIsOfferedOnlyWithItsFile) {
  ASSERT_EQ(RunText(kWindow0), 1);
  script->UpdateSlotMenuItems(1);
  const SlotMenuItems& m = SlotMenu();
  EXPECT_TRUE(m.CmNext.Enabled && m.MnNext.Enabled && m.CmQSave.Enabled && m.MnQSave.Enabled);
  EXPECT_FALSE(m.CmPrev.Enabled || m.CmReturn.Enabled || m.CmQLoad.Enabled);
  EXPECT_EQ(SjisToUtf8(m.CmPrev.Caption), "最後に選択した選択肢へ(&U)");
  script->RequestLastChoiceLoad();
  EXPECT_EQ(script->LastChoiceLoadRequest, 0);

  // A damaged last choice: the load fails and takes its return mark with it.
  WritePicture("cg/_Return.psd", 8, 8, 0xFFFFFFFF);
  Put("Save900.dat", "broken");
  script->UpdateSlotMenuItems(1);
  EXPECT_TRUE(m.CmPrev.Enabled && m.MnPrev.Enabled);
  EXPECT_EQ(SjisToUtf8(m.CmPrev.Caption).rfind("最後に選択した選択肢へ(&U) 20", 0), 0u);
  script->RequestLastChoiceLoad();
  EXPECT_EQ(script->LastChoiceLoadRequest, 1);
  EXPECT_TRUE(Sprites[407]->IsReady());
  EXPECT_EQ(script->ServiceSlotRequests(), 0);
  EXPECT_FALSE(Sprites[407]->IsReady());
  EXPECT_EQ(boxes, std::vector<std::string>{"SCRIPT (10185)\nセーブデータが壊れています "});

  script->UpdateSlotMenuItems(0);
  EXPECT_FALSE(m.CmNext.Enabled || m.CmPrev.Enabled || m.CmQSave.Enabled || m.MnQLoad.Enabled);
  EXPECT_NE(SjisToUtf8(m.CmPrev.Caption), "最後に選択した選択肢へ(&U)") << "captions are kept";
}

TEST_F(SaveSlots, SeekingCountsLinesAndStaysInTheScript) {
  ASSERT_TRUE(Load("A=1\r\nB=2\r\nC=3\r\n"));
  const struct {
    int32_t offset, position, line;
  } rows[] = {{1, 1, 1}, {6, 6, 2}, {11, 11, 3}, {0, 1, 1}, {-5, 1, 1}, {100000, 1, 1}};
  for (const auto& r : rows) {
    script->SeekScript(r.offset);
    EXPECT_EQ(script->Position, r.position) << r.offset;
    EXPECT_EQ(script->Line, r.line) << r.offset;
  }
}

// ---------------------------------------------------------------- the flag file

TEST_F(SaveSlots, TheFlagFileCarriesThePersistentFlagsAndItsOwnVersion) {
  SaveData.Flags[1500] = 7;
  ASSERT_EQ(RunText("flag_update\r\n"), 1);
  const std::string first = File("Save000.dat");
  ASSERT_EQ(first.size(), 1088475u);
  EXPECT_EQ(U32(first, 4), 1000u);
  auto check = std::make_unique<tagSAVE_DATA>();
  EXPECT_EQ(CheckSaveFile(first.data(), first.size(), check.get()), 0);

  // A foreign flag file read in does not pass its version on.
  SaveData.Reset();
  std::string foreign = first;
  foreign[4] = char(0xE7);
  Put("Save000.dat", foreign);
  ASSERT_EQ(RunText("flag_load 0\r\n"), 1);
  EXPECT_EQ(SaveData.Flags[1500], 7);
  EXPECT_EQ(+SaveData.Version, 999);
  ASSERT_EQ(RunText("flag_update\r\n"), 1);
  const std::string second = File("Save000.dat");
  EXPECT_EQ(U32(second, 4), 1000u);
  EXPECT_EQ(first.substr(176 + 1024, 997), second.substr(176 + 1024, 997));

  // A flag file that cannot be written is told once.
  std::filesystem::create_directory(dir.Path() + "/Save000.dat.tmp" + std::to_string(getpid()));
  ASSERT_EQ(RunText("flag_update\r\nflag_update\r\n"), 1);
  EXPECT_EQ(boxes, std::vector<std::string>{"SCRIPT (10138)\nセーブできませんでした "});
}

}  // namespace

// A quick load while a choice waits: the load frees the registered texts, and
// the choice must not read them (the sanitizer build runs this); the game then
// comes back to the saved message and offers the choice again.
TEST_F(SaveSlots, AQuickLoadDuringAChoiceLeavesItWithoutReadingItsTexts) {
  MakeQuickSave();
  const std::string withChoice = kStory + "def_sel X\r\ndef_sel Y\r\nselect2 1\r\nB=7\r\n";
  ClickAt(500);
  ClickAt(1000);
  PressAt(2000, INPUT_SHIFT_F1);
  ClickAt(3000);
  ClickAt(3500);
  PressAt(4000, INPUT_DOWN);
  PressAt(4500, INPUT_DECIDE);
  SaveData.Vars['S' - 'A'] = 0;
  ASSERT_EQ(RunStory(withChoice), 1);
  EXPECT_EQ(Var('S'), 1);
  EXPECT_EQ(Var('B'), 7);
  for (int i = 130; i <= 179; ++i) EXPECT_EQ(Sprites[i]->Bitmap(), nullptr) << i;
  // No choice window was defined: each offer says its picture is missing.
  for (const std::string& m : Messages()) EXPECT_EQ(m, "ファイルが存在しない cg\\.psd");
}

namespace {
// The sum a save file carries, made anew after bytes were changed.
std::string Restamped(std::string b) {
  uint32_t sum = 0;
  for (size_t i = 4; i < b.size(); ++i) sum += uint8_t(b[i]);
  std::memcpy(b.data(), &sum, 4);
  return b;
}
}  // namespace

// A quick load whose script is there but empty is refused before anything
// changes: the choice that waits stays on the screen and can still be taken.
TEST_F(SaveSlots, AQuickLoadOfAnUnloadableScriptLeavesTheWaitingChoiceAsItWas) {
  constexpr uint32_t kSel = 0xC04020, kSelLit = 0x20C040;
  WritePicture("cg/sel.psd", 700, 40, 0xFF000000u | kSel);
  WritePicture("cg/sel_S.psd", 700, 40, 0xFF000000u | kSelLit);
  for (const char* name : {"_WinSelL", "_WinSelR"}) WritePicture(std::string("cg/") + name + ".psd", 20, 40, 0xFF000000u | kSel);
  for (const char* name : {"_WinSelL_S", "_WinSelR_S"})
    WritePicture(std::string("cg/") + name + ".psd", 20, 40, 0xFF000000u | kSelLit);
  MakeQuickSave();
  std::string save = File("Save800.dat");
  save.replace(8, 6, std::string("empty\0", 6));
  Put("Save800.dat", Restamped(save));
  WriteScript("empty", "");
  std::filesystem::resize_file(dir.Path() + "/scr/empty.scr", 0);
  const std::string before = File("Save800.dat");

  // Two choices at y 145 and 266 (window x 162, 700 wide).
  const std::string withChoice =
      kStory + "window_sel 1 300 0 0 0 212 10 0 0 0 0 sel 0 -4\r\ndef_sel X\r\ndef_sel Y\r\nselect2 1\r\nB=7\r\n";
  ClickAt(500);
  ClickAt(1000);
  uint32_t first = 0, second = 0;
  int waiting = -1, count = -1;
  At(1500, [&] { EXPECT_PRED2(Near, Pixel(500, 160), kSel) << "the choice is up"; });
  PressAt(2000, INPUT_SHIFT_F1);
  At(3000, [&] {
    first = Pixel(500, 160), second = Pixel(500, 280);
    waiting = script->IsWaitingForInput(), count = script->ChoiceCount;
  });
  PressAt(3500, INPUT_DOWN);
  PressAt(4000, INPUT_DOWN);
  At(4200, [&] { EXPECT_PRED2(Near, Pixel(500, 280), kSelLit) << "the second is lit"; });
  PressAt(4500, INPUT_DECIDE);
  SaveData.Vars['S' - 'A'] = 0;
  ASSERT_EQ(RunStory(withChoice), 1);

  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("サイズがおかしい", 0), 0u) << Messages()[0];
  EXPECT_PRED2(Near, first, kSel) << "the choices are still shown";
  EXPECT_PRED2(Near, second, kSel);
  EXPECT_EQ(waiting, 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Var('S'), 2) << "the choice is taken as shown";
  EXPECT_EQ(Var('B'), 7);
  EXPECT_EQ(File("Save800.dat"), before);
}

// A quick load during a choice whose script was since cut to its marker line:
// the loaded game runs off the end of that script at once, and the screen
// shows the loaded scene, not the choice that is gone.
TEST_F(SaveSlots, AQuickLoadIntoACutScriptShowsTheLoadedScene) {
  constexpr uint32_t kSel = 0xC04020;
  for (const char* name : {"sel", "sel_S", "_WinSelL", "_WinSelR", "_WinSelL_S", "_WinSelR_S"})
    WritePicture(std::string("cg/") + name + ".psd", std::string(name).find("sel") == 0 ? 700 : 20, 40,
                 0xFF000000u | kSel);
  MakeQuickSave();
  // Two choices at y 145 and 266 (window x 162, 700 wide), over the hall.
  const std::string withChoice =
      kStory + "window_sel 1 300 0 0 0 212 10 0 0 0 0 sel 0 -4\r\ndef_sel X\r\ndef_sel Y\r\nselect2 1\r\nB=7\r\n";
  ClickAt(500);
  ClickAt(1000);
  At(1500, [&] {
    EXPECT_PRED2(Near, Pixel(500, 160), kSel) << "the choice is up";
    WriteScript("story", "; cut\r\n");
  });
  PressAt(2000, INPUT_SHIFT_F1);
  ASSERT_EQ(RunStory(withChoice), 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{}) << "the script ran off its end, and no more";
  EXPECT_EQ(Var('B'), 0);
  EXPECT_PRED2(Near, Pixel(500, 160), kRoom) << "the loaded scene is shown";
  EXPECT_PRED2(Near, Pixel(500, 280), kRoom);
}
