// A save record from disk brought back as a scene: the load (acceptance check,
// script, message window, name plate, the pictures of the eight layers with their
// places and motion, the screen pan, the four sounds, the page of text, the
// effect hooks), a few frames of that scene, then the same record rebuilt as at
// the end of a jump ahead, and the script run on from the saved message. The
// settings the rebuild and the frames read come from the input too. Any value a
// file can hold must come back without a crash, an overflow or a hang.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "fuzz_interpreter.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/boxes.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/present.h"
#include "platform/sjis.h"
#include "script/input_words.h"
#include "script/save_data.h"
#include "script/save_slots.h"
#include "script/script.h"
#include "settings/settings.h"
#include "sound/ds.h"
#include "tests/fixtures/bmp_writer.h"
#include "tests/fixtures/psd_writer.h"

namespace fs = std::filesystem;

namespace {
constexpr int kStatementBudget = 12;
// Frames a run may take before the program is told to end; after that every
// wait must give up at once.
constexpr int kFrameBudget = 600;
constexpr int kFramesAfterEnd = 100;

void NoPresent() {}

fs::path g_root;

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A short PCM sound: 0.1 s of a square wave, 22050 Hz mono.
std::string Wave() {
  std::string pcm;
  for (int i = 0; i < 2205; ++i) {
    const int16_t v = (i / 50) % 2 ? 8000 : -8000;
    pcm.append(reinterpret_cast<const char*>(&v), 2);
  }
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  return "RIFF" + u32(36 + uint32_t(pcm.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(22050) +
         u32(44100) + u16(2) + u16(16) + "data" + u32(uint32_t(pcm.size())) + pcm;
}

// The game the records belong to: its opening script with a window, a named
// message and a choice, and the pictures and sounds the records may name.
CScript& Interpreter() {
  static CScript* s = [] {
    char tmpl[] = "/tmp/kaleno-fuzz-scene-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    g_root = tmpl;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(g_root, ec);
    });
    const fs::path game = g_root / "game";
    Write(game / "scr" / "_Open.scr",
          "N\r\nwindow 0 12 420 1000 170 40 20 30 3 win 0 0\r\nwindow 2 24 -40 0 8 12 26 0 1 plate 0 0\r\n"
          "vo \"\"\r\nmsg2 " + Utf8ToSjis("あかり") + "\r\n" + Utf8ToSjis("「はじめまして。") + "\r\n" +
          Utf8ToSjis("どこへ行きましょうか？」") + "\r\nret\r\nvo \"\"\r\n" + Utf8ToSjis("「おしまい。」") +
          "\r\nret\r\ntitle\r\n");
    Write(game / "cg" / "bg.bmp", MakeBmp(TestPicture(64, 48, 0xFF204060), BmpKind::Rgb24));
    Write(game / "cg" / "ch.psd",
          MakePsd(LayeredPsd({TestPicture(24, 32, 0x80FF8040), TestPicture(24, 32, 0xFF40FF80)}, false)));
    Write(game / "cg" / "win.psd", MakePsd(LayeredPsd({TestPicture(100, 40, 0x80101830)}, false)));
    Write(game / "cg" / "win_F.psd", MakePsd(LayeredPsd({TestPicture(100, 40, 0x40FFFFFF)}, false)));
    Write(game / "cg" / "plate.psd", MakePsd(LayeredPsd({TestPicture(80, 24, 0xC0303030)}, false)));
    Write(game / "cg" / "_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
    for (const char* name : {"music", "rain", "v_a0001"}) Write(game / "wav" / (std::string(name) + ".wav"), Wave());
    SetProgramPath((game / "kaleno").c_str());
    fs::current_path(game);

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CScript* script = &FuzzInterpreter();
    SetBoxHook([](const BoxRecord& r) { return DefaultBoxAnswer(r.type); });
    FuzzFrames::budget = kFrameBudget;
    FuzzFrames::grace = kFramesAfterEnd;
    SetClockHook(FuzzFrames::Now, FuzzFrames::Sleep);
    SetPresentHook(NoPresent);
    SystemNoActive = 1;
    static CDIB display;
    display.Init(nullptr, true);
    Display = &display;
    MainForm = new TMainForm(1, nullptr, false);
    CreateSprites();
    SoundDevice = new CDS;
    if (SoundDevice->Open(nullptr, DSSCL_PRIORITY, 2, 44100, 16))
      for (int i = 0; i < CHANNEL_COUNT; ++i) Channels[i] = new CDSB(i);
    Script = script;
    return script;
  }();
  return *s;
}

template <size_t N>
void Name(char (&cell)[N], const char* name) {
  std::memset(cell, 0, N);
  std::strncpy(cell, name, N - 1);
}

// A name cell the acceptance check would refuse is emptied, so that the record
// gets past it and the rest of its bytes reach the scene.
template <size_t N>
void KeepInFolder(char (&cell)[N]) {
  cell[N - 1] = 0;
  if (!NameStaysInFolder(cell)) cell[0] = 0;
}

void KeepNamesInFolder(tagSAVE_DATA& r) {
  for (auto& name : r.SlotName) KeepInFolder(name);
  for (auto* cell : {&r.BgmName, &r.SeName, &r.SeBgmName, &r.SeXName, &r.VoiceName}) KeepInFolder(*cell);
  for (tagWINDOW_DEF* w : {&r.ActiveWindow, &r.MessageWindowDef, &r.NamePlateDef, &r.NovelWindowDef})
    KeepInFolder(w->Picture);
  KeepInFolder(r.ChoiceWindowPicture);
  for (tagBACKLOG_ENTRY& e : r.Backlog) {
    for (auto& name : e.SlotName) KeepInFolder(name);
    for (auto* cell : {&e.ScriptName, &e.BgmName, &e.SeName, &e.SeBgmName, &e.SeXName}) KeepInFolder(*cell);
    KeepInFolder(e.VoiceName);
    KeepInFolder(e.WindowPicture);
  }
}

// Extreme numbers are the point: half of the choices come from the ends.
int32_t Number(FuzzedDataProvider& in) {
  static const int32_t kEnds[] = {0, 1, -1, 255, 256, 32767, -32768, 65536, 715827883, -715827883,
                                  INT32_MAX, INT32_MIN};
  if (in.ConsumeBool()) return kEnds[in.ConsumeIntegralInRange<size_t>(0, std::size(kEnds) - 1)];
  return in.ConsumeIntegral<int32_t>();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  CScript& s = Interpreter();
  FuzzedDataProvider in(data, size);

  // The settings the rebuild and the frames read, as a settings file may hold them.
  for (int32_t* v : {&VolumeBgm, &VolumeSe, &VolumeSeX, &VolumeVoice, &BgmBgmDownRate, &NovelNovelRate,
                     &NovelNovelSpd, &WindowAlpha, &EffectSpeed, &MessageSpeed, &LogLumi, &KoukandoAlpha})
    *v = Number(in);
  VolumeBgmOn = VolumeSeOn = VolumeSeXOn = VolumeVoOn = 1;
  BgmBgmDown = in.ConsumeBool() ? 1 : 0;
  VolumeSexOff = in.ConsumeBool() ? 1 : 0;

  // The names the record gives its pictures, sounds and windows, from those the
  // game has and some it has not; the rest of the input fills every other byte.
  static const char* const kPictures[] = {"", "bg", "ch", "BG", "gone"};
  static const char* const kSounds[] = {"", "music", "rain", "gone"};
  static const char* const kWindows[] = {"", "NULL", "win", "plate", "gone"};
  const char* pictures[SLOT_COUNT];
  for (auto& name : pictures) name = kPictures[in.ConsumeIntegralInRange<size_t>(0, std::size(kPictures) - 1)];
  const char* sounds[4];
  for (auto& name : sounds) name = kSounds[in.ConsumeIntegralInRange<size_t>(0, std::size(kSounds) - 1)];
  const char* windows[2];
  for (auto& name : windows) name = kWindows[in.ConsumeIntegralInRange<size_t>(0, std::size(kWindows) - 1)];
  const bool rebuildFirst = in.ConsumeBool();
  // Numbers at the ends of their range where sums and products are made of
  // them: the windows' geometry, the pictures' places and the screen pan.
  struct Pick {
    bool set;
    int32_t value;
  };
  std::vector<Pick> picks(2 * 10 + 2 * SLOT_COUNT + 1);
  for (Pick& p : picks)
    if ((p.set = in.ConsumeIntegralInRange(0, 3) == 0)) p.value = Number(in);

  const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
  std::vector<uint8_t> bytes(SAVE_FILE_SIZE, 0);
  if (!rest.empty()) {
    size_t filled = std::min(rest.size(), SAVE_FILE_SIZE);
    std::memcpy(bytes.data(), rest.data(), filled);
    for (; filled < SAVE_FILE_SIZE; filled *= 2)
      std::memcpy(bytes.data() + filled, bytes.data(), std::min(filled, SAVE_FILE_SIZE - filled));
  }
  auto rec = std::make_unique<tagSAVE_DATA>();
  std::memcpy(static_cast<void*>(rec.get()), bytes.data(), SAVE_FILE_SIZE);
  rec->Version = RECORD_VERSION;
  KeepNamesInFolder(*rec);
  Name(rec->ScriptName, "_Open");
  for (int slot = 0; slot < SLOT_COUNT; ++slot) Name(rec->SlotName[slot], pictures[slot]);
  Name(rec->BgmName, sounds[0]);
  Name(rec->SeName, sounds[1]);
  Name(rec->SeBgmName, sounds[2]);
  Name(rec->SeXName, sounds[3]);
  Name(rec->ActiveWindow.Picture, windows[0]);
  Name(rec->NamePlateDef.Picture, windows[1]);
  // The record is packed: its numbers are written through their offsets.
  std::vector<size_t> cells;
  for (size_t window : {offsetof(tagSAVE_DATA, ActiveWindow), offsetof(tagSAVE_DATA, NamePlateDef)})
    for (size_t i = 0; i < 10; ++i) cells.push_back(window + offsetof(tagWINDOW_DEF, Geometry) + 4 * i);
  for (size_t slot = 0; slot < SLOT_COUNT; ++slot) {
    cells.push_back(offsetof(tagSAVE_DATA, SlotX) + 4 * slot);
    cells.push_back(offsetof(tagSAVE_DATA, SlotY) + 4 * slot);
  }
  for (size_t i = 0; i < cells.size(); ++i)
    if (picks[i].set) std::memcpy(reinterpret_cast<char*>(rec.get()) + cells[i], &picks[i].value, 4);
  if (picks.back().set) rec->ScreenPan = static_cast<int16_t>(picks.back().value);
  rec->StampChecksum();
  std::ofstream("Save001.dat", std::ios::binary).write(reinterpret_cast<const char*>(rec.get()), SAVE_FILE_SIZE);

  FuzzFrames::frames = 0;
  MainForm->Terminating = 0;
  InputPressedMask = InputHeldMask = 0;
  SaveData.Reset();
  s.Record = &SaveData;
  s.FastForward = 0;
  if (!s.LoadScript("scr\\_Open.scr", &SaveData, true)) std::abort();

  auto frames = [&] {
    for (int i = 0; i < 3 && !MainForm->Terminating; ++i) s.PumpFrame();
  };
  auto rebuild = [&] {
    s.FastForward = 1;
    s.RebuildSceneFromState();
    frames();
  };
  if (rebuildFirst) {
    // The record as a jump ahead leaves it, brought back at the jump's end.
    std::memcpy(static_cast<void*>(&SaveData), rec.get(), SAVE_FILE_SIZE);
    SaveData.Sanitize();
    rebuild();
  }
  if (s.LoadSaveSlot(1, 1) != 1) std::abort();  // every record made here is accepted
  frames();
  rebuild();
  // The script runs on from the saved message, with the player clicking.
  FuzzFrames::Run(s, kStatementBudget);
  return 0;
}
