// The game's frame around the story: the title menu with its music, voice and
// new game, the affection meter, the ranking of the five scores and the
// extras pictures.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "settings/host.h"
#include "settings/settings.h"
#include "files/file.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "settings/chara_voice.h"
#include "script/command_table.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "settings/random.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/title_menu.h"
#include "script/window_sprites.h"
#include "sound/ds.h"

// Buttons in order: start, load, extras, config, exit. An empty name leaves its
// button out.
const char* const TitleButtonPictures[TITLE_BUTTON_COUNT + 1] = {
    "cg\\_MnStart.psd", "cg\\_MnLoad.psd", "cg\\_MnOmake.psd", "cg\\_MnOption.psd", "cg\\_MnEnd.psd", nullptr,
};

// The greetings and the meter's tags are the game's: its character table names them.
std::string TitleVoicePath(int index) {
  if (index < 0 || index >= TITLE_VOICE_COUNT || index >= CHARA_VOICE_MAX) return "";
  // The Name check comes first because the unused records of the table hold null in both fields;
  // an index past the last character thus yields "" instead of a path.
  const char* name = CharaVoices[index].Name ? CharaVoices[index].TitleVoice : nullptr;
  return name && *name ? std::string("wav\\") + name + ".wav" : "";
}

std::string AffectionTagPath(int c) {
  const char* name = c >= 0 && c < AFFECTION_CHARACTERS ? CharaMeterTag(c) : nullptr;
  return name ? std::string("cg\\") + name + ".psd" : "";
}

namespace {
constexpr int kBackground = 130;
constexpr int kFirstButton = 150;
constexpr int kStart = 0, kLoad = 1, kExtras = 2, kConfig = 3, kExit = 4;
constexpr int32_t kButtonX = 627, kButtonY = 268;
constexpr int kMeterPanel = 62, kMeterScratch = 63, kMeterClose = 64;
// These 200 sprites overlap the title menu's: extra 0 uses sprite 130, the background, and extra
// 20 uses sprite 150, the start button. The two screens cannot keep pictures there at the same
// time.
constexpr int kExtrasFirst = 130, kExtrasLast = 329;
// NAME of `extra` fits "cg\%s.psd" in 64 bytes up to this length.
constexpr size_t kExtraNameMax = 56;


void ReleaseRange(int first, int last) {
  for (int i = first; i <= last; ++i) ReleaseWindowSprite(i);
}


bool ExtrasUnlocked(const tagSAVE_DATA* record) {
  return (record && record->Flags[FLAG_EXTRAS]) || DebugExtrasAllOn;
}

// Frame 2 is the mark of a disabled button. RunTitleMenu sets it on the extras button, and both
// the mouse test and the highlight skip buttons that show it. A missing sprite counts as enabled,
// so callers check for the sprite themselves.
bool ButtonDisabled(int i) {
  CDIBSprite* s = WindowSprite(kFirstButton + i);
  return s && s->Frame() == 2;
}
}  // namespace

// Load and extras are stepped over in both directions. Down goes 0, 3, 4 and back to 0; up from 3
// lands on 2, which is turned into 0. With nothing highlighted (-1), down gives start and up gives
// exit. Up or left wins when both directions are in the key word.
int NextTitleButton(int pointed, uint32_t key) {
  if (key & (INPUT_UP | INPUT_LEFT)) {
    int next = pointed - 1;
    if (next < 0) next = kExit;
    if (next == kExtras) next = kStart;
    return next;
  }
  if (key & (INPUT_DOWN | INPUT_RIGHT)) {
    int next = pointed == kStart ? kConfig : pointed + 1;
    if (next > kExit) next = kStart;
    return next;
  }
  return pointed;
}

void BuildTitleMenu(CScript& script) {
  const tagSAVE_DATA* record = script.Record;
  ReleaseRange(kBackground, 169);
  const char* back = script.DataFileExists("cg\\_MnBack.psd", true) ? "cg\\_MnBack.psd" : "cg\\_MnBack.bmp";
  if (CDIBSprite* s = WindowSprite(kBackground); s && s->LoadImage(back, false)) {
    s->SetPos(0, 0);
    if (DebugBackgroundOff) s->Show(false);
  }
  for (int i = 0; i < TITLE_BUTTON_COUNT; ++i)
    if (TitleButtonPictures[i][0]) LoadStillPicture(kFirstButton + i, TitleButtonPictures[i], kButtonX, kButtonY);
  // The load button is hidden whatever the record says, and RunTitleMenu never lets the mouse or
  // the keys select it.
  ShowWindowSprite(kFirstButton + kLoad, false);
  if (!ExtrasUnlocked(record)) ShowWindowSprite(kFirstButton + kExtras, false);
}

void StartNewGame(CScript& script) {
  if (!script.Record) return;
  script.Record->NewGameReset();
  // The reset stored the first text size; the font follows it.
  script.SetTextSize(1, 1);
  CFile::Delete("Save700.dat");
}

int CScript::CmdTitleMenu(const CommandArgs&) {
  SkipWord();
  return RunTitleMenu();
}

// Returns 0 only when PumpFrame fails, else 1. Only the start button reaches the fade and the
// sprite release below the loop; the other ways out return early and leave the menu's sprites
// loaded and TitleMenuOpen set.
int CScript::RunTitleMenu() {
  if (!Record) return 1;
  CDSB* bgm = Channels[CHANNEL_BGM];
  CDSB* voice = Channels[CHANNEL_VOICE];
  if (bgm && bgm->LoadMusic("wav\\bgm00.wav")) bgm->SetVolume(VolumeBgm, true);
  TitleMenuOpen = 1;
  Record->Flags[FLAG_BG_EFFECT] = 0;
  BuildTitleMenu(*this);
  if (Record->Vars['S' - 'A'] != 0) FadeAllBlack(true);
  PresentFrame();

  // All nine greetings are drawn from once the record's extras flag is set, before that only the
  // first four. The debug switch that unlocks the extras button has no effect here. The index may
  // lie beyond the last named record; the path is then empty and no greeting plays.
  const int index = EngineRandom() % (Record->Flags[FLAG_EXTRAS] ? TITLE_VOICE_COUNT : 4);
  const tagCHARA_VOICE& chara = CharaVoices[index];
  const std::string greeting = TitleVoicePath(index);
  // Variable 18 ('S' - 'A') steers the entry: any value but 0 runs the fade above, and 3 also
  // leaves the greeting out. Load stands last so that the voice channel is touched only when every
  // switch allows the greeting.
  if (Record->Vars['S' - 'A'] != 3 && VolumeVoOn && *chara.On && voice && !greeting.empty() &&
      voice->Load(greeting.c_str())) {
    voice->SetVolume(CharaVoiceLevel(chara), true);
    voice->Play(false);
  }

  int pointed = -1;
  int shown = -2;  // the highlight drawn; -2 forces a redraw
  // Starting values no pointer has, so the first active pass tests the buttons even if the mouse
  // has not moved.
  int32_t lastX = INT32_MIN, lastY = INT32_MIN;
  bool startGame = false;
  while (!Terminating() && !startGame) {
    // The music starts once the greeting is over.
    if (voice && !voice->IsPlaying()) {
      voice->Release();
      if (VolumeBgmOn && bgm && !bgm->IsPlaying()) bgm->Play(true);
    }
    // Set on each pass before the mouse test and the highlight, since both read this frame through
    // ButtonDisabled.
    if (CDIBSprite* extras = WindowSprite(kFirstButton + kExtras)) extras->SetFrame(ExtrasUnlocked(Record) ? 0 : 2);
    if (!PumpFrame()) return 0;
    if (MainForm && MainForm->ReturnToTitle) return 1;
    if (!GameActive()) {
      SleepMs(100);
      continue;
    }
    // The buttons are tested only after a movement; otherwise a resting pointer would overwrite
    // the choice made with the arrow keys on the next pass.
    if (MouseX != lastX || MouseY != lastY) {
      lastX = MouseX;
      lastY = MouseY;
      pointed = -1;
      for (int i = 0; i < TITLE_BUTTON_COUNT; ++i) {
        CDIBSprite* s = WindowSprite(kFirstButton + i);
        if (!s || ButtonDisabled(i) || !s->HitTest(MouseX, MouseY)) continue;
        // A hit on load or extras still ends the search, but highlights nothing.
        pointed = i == kLoad || i == kExtras ? -1 : i;
        break;
      }
    }
    if (pointed != shown) {
      for (int i = 0; i < TITLE_BUTTON_COUNT; ++i)
        if (CDIBSprite* s = WindowSprite(kFirstButton + i); s && !ButtonDisabled(i)) s->SetFrame(i == pointed ? 1 : 0);
      shown = pointed;
    }
    PresentFrame();

    if (InputPressedMask & INPUT_DECIDE) {
      // The press is taken out of the mask so that it acts once; with nothing highlighted it is
      // used up without effect.
      InputPressedMask &= ~INPUT_DECIDE;
      if (pointed == kStart) {
        StartNewGame(*this);
        startGame = true;
      } else if (pointed == kConfig) {
        if (RunConfigScreen()) return 1;
        shown = -2;
      } else if (pointed == kExit) {
        // The loop is not left here: it keeps running until Terminating() or a failed PumpFrame
        // ends it.
        Host.Close();
        shown = -2;
      }
    } else if (uint32_t key = InputPressedMask & (INPUT_UP | INPUT_LEFT | INPUT_DOWN | INPUT_RIGHT)) {
      // The first of the four in bit order is taken.
      key &= ~(key - 1);
      InputPressedMask &= ~key;
      pointed = NextTitleButton(pointed, key);
      shown = -2;
    }
  }
  if (Terminating()) return 1;

  Record->Flags[FLAG_BG_EFFECT] = 0;
  TitleMenuOpen = 0;
  if (bgm) bgm->StartFadeOut(VolumeBgm, -5);
  FadeAllBlack(false);
  // Wider than the menu's own 130..169: every sprite from 0 up goes, the affection meter's 62..64
  // among them.
  ReleaseRange(0, 169);
  return 1;
}

// ---------------------------------------------------------------- affection meter

int CScript::CmdAffectionMeter(const CommandArgs& args) {
  SkipWord();
  return ShowAffectionMeter(static_cast<uint8_t>(args.n[0]));
}

// With `redraw` set no parameter is read and the token stays "0", which draws the meter without
// sound at KoukandoAlpha. Otherwise the parameter is read before the record and the mode are
// looked at, so the script moves past it even when nothing is drawn. Mode 0 leaves the sprites as
// they are, mode 2 takes the meter down.
int CScript::ShowAffectionMeter(uint8_t redraw) {
  char token[PARAMETER_SIZE] = "0";
  if (!redraw) ReadParameter(token);
  if (!Record) return 1;
  const uint8_t mode = Record->Flags[FLAG_METER_MODE];
  if (mode == 0) return 1;
  if (mode == 2) {
    ReleaseWindowSprite(kMeterPanel);
    ReleaseWindowSprite(kMeterClose);
    return 1;
  }
  const int32_t p = EvaluateExpression(token);
  if (p != 0)
    if (CDSB* system = Channels[CHANNEL_SYSTEM]; system && system->Load("wav\\se1000.wav")) {
      system->SetVolume(VolumeSe, true);
      system->Play(false);
    }
  const int32_t alpha = p != 0 ? 255 : KoukandoAlpha;
  // The unchecked pointer is sound because LoadStillPicture returns true only for a sprite that
  // exists.
  if (LoadStillPicture(kMeterClose, "cg\\_KoClose.psd", 0, 0)) WindowSprite(kMeterClose)->SetAlpha(alpha);
  CDIBSprite* panel = WindowSprite(kMeterPanel);
  if (panel && panel->CreateBox(800, 40, 1, false, false)) {
    // A clear panel: without its alpha GDI would draw it as a black bar.
    panel->SetHasAlpha(true);
    panel->SetPos(0, 0);
    panel->SetAlpha(alpha);
  }
  CDIBSprite* scratch = WindowSprite(kMeterScratch);
  if (!scratch) return 1;
  static const int32_t kTagX[AFFECTION_CHARACTERS] = {98, 298, 488, 683};
  const uint8_t highlighted = Record->Flags[FLAG_METER_FIRST + 4];
  for (int c = 1; c <= AFFECTION_CHARACTERS; ++c) {
    int32_t t = 0;
    // Frame 3 is for the character named by the parameter, 2 for a plain display, 0 for the rest.
    // With p = 2 and no highlight flag, character 2 gets 3 and the others 0; with p = 0 and the
    // flag at 3, character 3 gets 2 and the others 0.
    if (highlighted == 0 || highlighted == c) t = p == 0 ? 2 : (p == c ? 3 : 0);
    // A character the table gives no tag has none; nothing is asked for.
    const std::string tag = AffectionTagPath(c - 1);
    if (!tag.empty() && scratch->LoadImage(tag.c_str(), false)) {
      scratch->SetFrame(t);
      if (panel) scratch->StubZero(panel->Bitmap());
    }
    const int32_t v = Record->Flags[FLAG_METER_FIRST + c - 1];
    if (v > 0 && scratch->LoadImage(t >= 2 ? "cg\\_KoPara.psd" : "cg\\_KoPara2.psd", false)) {
      scratch->SetPos(kTagX[c - 1], 16);
      // Each level has a pair of frames, the even one for the character p names. Level 3 gives 4
      // or 5; levels from 5 up share 8 or 9. Level 0 draws nothing.
      scratch->SetFrame((v > 5 ? 8 : 2 * v - 2) + (p == c ? 0 : 1));
      if (panel) scratch->StubZero(panel->Bitmap());
    }
    scratch->Release();
  }
  return 1;
}

// ---------------------------------------------------------------- scores and extras

int CScript::CmdParamCalc(const CommandArgs&) {
  SkipWord();
  if (!Record) return 1;
  ParamCalc(Record->Flags);
  return 1;
}

void ParamCalc(uint8_t* flags) {
  static const int32_t kDivisor[5] = {30, 28, 30, 32, 16};
  int32_t score[5], id[5];
  for (int i = 0; i < 5; ++i) {
    // Scaling by 1000 makes scores with different divisors comparable in whole numbers: 15 of 30
    // and 14 of 28 both give 500. Flags 15, 14, 24, 8, 4 become 500, 500, 800, 250, 250, so F0
    // gets 3 and F1 gets 1.
    score[i] = flags[FLAG_PARAM_FIRST + i] * 1000 / kDivisor[i];
    id[i] = i + 1;
  }
  // Five passes over the neighbours; equal scores keep the lower id first.
  for (int pass = 0; pass < 5; ++pass)
    for (int i = 0; i < 4; ++i)
      if (score[i] < score[i + 1]) {
        std::swap(score[i], score[i + 1]);
        std::swap(id[i], id[i + 1]);
      }
  flags[0] = static_cast<uint8_t>(id[0]);
  flags[1] = static_cast<uint8_t>(id[1]);
}

int CScript::CmdExtra(const CommandArgs&) {
  SkipWord();
  char number[PARAMETER_SIZE];
  ReadParameter(number);
  // The whole name is read, so a long one is never cut to another name.
  char name[TOKEN_SIZE];
  ReadToken(name, sizeof name);
  // ReadToken leaves Position where adding the token's length passes the whole token, closing
  // quote included.
  Position += static_cast<int32_t>(std::strlen(name));
  const int32_t n = EvaluateExpression(number);

  // The scene is rebuilt and auto and skip mode end for every number, even one rejected below.
  RebuildSceneFromState();
  SetAutoMode(false);
  SetSkipMode(false);
  if (n < 0) {
    ReleaseRange(kExtrasFirst, kExtrasLast);
    return 1;
  }
  if (n > kExtrasLast - kExtrasFirst) {
    ReportBadParameter(number);
    return 1;
  }
  const std::string path = std::string("cg\\") + name + ".psd";
  // A name too long for the picture path is never cut: only the file of
  // exactly that name will do.
  if (std::strlen(name) > kExtraNameMax && !DataFileExists(path.c_str(), false)) return 1;
  if (CDIBSprite* s = WindowSprite(kExtrasFirst + n)) s->LoadImage(path.c_str(), false);
  return 1;
}
