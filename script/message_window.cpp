// The message window: its three definitions (window 0, the name plate, the novel
// window), the window picture, the name plate, the speaker's face, novel mode
// with its dimming of the scene, and the small switch commands.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/bitmap.h"
#include "graphics/text.h"
#include "platform/sjis.h"
#include "script/command_table.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/message.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/window_sprites.h"
#include "settings/host.h"
#include "settings/settings.h"

uint8_t AutoReturn = 0;
uint8_t ChoiceCentred = 0;
uint8_t NameCentred = 0;

namespace {
// Where the window's page buffer failed to come, for the error box.
constexpr int kPageBufferPlace = 7692;
constexpr int32_t kNameCell = 14;  // half of a 28-pixel name character


bool IsNull(const char* picture) { return std::strcmp(picture, "NULL") == 0; }

// Compares at most n bytes, ignoring the case of ASCII letters. A shorter string ends the loop at
// its terminator, so neither is read past its end. Equal first n bytes are enough, which
// ShowSpeakerFace uses to match a three-letter prefix.
bool SameAsciiFolded(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (!ca) return true;
  }
  return true;
}

bool LoadPictureAt(int index, const char* path, int32_t x, int32_t y) {
  CDIBSprite* s = WindowSprite(index);
  if (!s || !s->LoadImage(path, false)) return false;
  s->SetPos(x, y);
  return true;
}

// The window and plate pictures: alpha 255 with backgrounds off, else the setting.
void FinishBoardPicture(int index) {
  // Either switch blackens the picture, but only DebugBackgroundOff also makes it opaque; with
  // WindowBlack alone it keeps the alpha setting.
  if (DebugBackgroundOff || WindowBlack) BlackenPicture(index);
  if (CDIBSprite* s = WindowSprite(index)) s->SetAlpha(DebugBackgroundOff ? 255 : WindowAlpha);
}
}  // namespace

void PicturePath(char* out, int size, const char* name, const char* suffix) {
  std::snprintf(out, static_cast<size_t>(size), "cg\\%s%s", name, suffix);
}

bool LoadWindowPicture(int index, const char* name, const char* suffix, int32_t x, int32_t y) {
  char path[PARAMETER_SIZE + 16];
  PicturePath(path, sizeof path, name, suffix);
  return LoadPictureAt(index, path, x, y);
}

void BlackenPicture(int index) {
  CDIBSprite* s = WindowSprite(index);
  CDIBitmap* b = s ? s->Bitmap() : nullptr;
  D3DLOCKED_RECT r{};
  if (!b || b->Lock(0, &r, 0) != D3D_OK || !r.pBits) return;
  for (int y = 0; y < b->Height(); ++y) {
    uint8_t* row = static_cast<uint8_t*>(r.pBits) + static_cast<size_t>(y) * r.Pitch;
    // Clears three colour bytes of each pixel and leaves the fourth, so the picture keeps its
    // alpha shape. Rows are stepped by Pitch, which may be more than four bytes times the width.
    for (int x = 0; x < b->Width(); ++x) row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = 0;
  }
  b->Unlock(0);
}

// ---------------------------------------------------------------- definitions

int CScript::CmdWindow(const CommandArgs&) {
  SkipWord();
  char number[PARAMETER_SIZE];
  ReadParameter(number);
  const int32_t n = EvaluateExpression(number);
  int32_t g[10];
  // Parameters 2..9 are G0..G3 and G6..G9, then the picture, then G4 and G5.
  static const int kOrder[8] = {0, 1, 2, 3, 6, 7, 8, 9};
  // With the two numbers read after the picture, these fill all ten entries of g. The sixth
  // parameter, for example, goes to Geometry[6], not Geometry[4].
  for (int i : kOrder) g[i] = ReadNumber();
  char picture[PARAMETER_SIZE];
  ReadParameter(picture);
  g[4] = ReadNumber();
  g[5] = ReadNumber();

  MessageWindowShown = 1;
  tagWINDOW_DEF* def = nullptr;
  if (n == 0) def = &Record->MessageWindowDef;
  if (n == 2) def = &Record->NamePlateDef;
  if (n == 3) def = &Record->NovelWindowDef;
  if (!def) {
    ScriptError(SJ("現在サポートされていないウィンドウＮｏ．"), number);
    return 1;
  }
  SetCell(def->Picture, sizeof def->Picture, picture);
  std::memcpy(def->Geometry, g, sizeof g);
  if (n == 2) {
    // CmdSpeakerName sizes this buffer from the plate's Geometry[9], so a new plate drops the old
    // buffer along with the name, and the next name allocates it anew.
    std::free(SpeakerName);
    SpeakerName = nullptr;
    SpeakerNameSize = 0;
  }
  if (n != 0) return 1;

  // Window 0 becomes the active window even in novel mode.
  const uint8_t novel = Record->Flags[FLAG_NOVEL_MODE];
  // SelectWindowGeometry picks by this flag, so it is cleared for the call and then put back for
  // DrawWindowFrame, which hides the picture in novel mode.
  Record->Flags[FLAG_NOVEL_MODE] = 0;
  SelectWindowGeometry();
  Record->Flags[FLAG_NOVEL_MODE] = novel;
  Record->Flags[FLAG_WINDOW_OFF] = 0;
  delete[] PageText;
  // The new buffer starts zeroed, which is an empty page. On failure PageText is null and
  // PageReady 0, which makes CmdText refuse text.
  PageText = new (std::nothrow) char[PAGE_TEXT_SIZE]();
  if (!PageText) {
    PageReady = 0;
    ShowScriptError(SJ("メモリが足りません"), "", "SCRIPT", kPageBufferPlace, LineText);
    return 0;
  }
  PageReady = 1;
  DrawWindowFrame();
  return 1;
}

int CScript::CmdWindow0Set(const CommandArgs&) {
  SkipWord();
  const int32_t v = ReadNumber();
  // The flag serves here only to choose the geometry: nonzero takes the novel window's. It is
  // cleared right after, so the picture is drawn visible and novel mode is off afterwards.
  Record->Flags[FLAG_NOVEL_MODE] = v != 0 ? 1 : 0;
  SelectWindowGeometry();
  Record->Flags[FLAG_NOVEL_MODE] = 0;
  if (!FastForward) DrawWindowFrame();
  return 1;
}

int CScript::CmdWindowSel(const CommandArgs&) {
  SkipWord();
  char number[PARAMETER_SIZE];
  ReadParameter(number);
  int32_t c[12];
  // Unlike in CmdWindow, the numbers are stored in the order they are read, ten before the picture
  // and two after it.
  for (int i = 0; i < 10; ++i) c[i] = ReadNumber();
  char picture[PARAMETER_SIZE];
  ReadParameter(picture);
  c[10] = ReadNumber();
  c[11] = ReadNumber();
  if (EvaluateExpression(number) != 1) ScriptError(SJ("現在サポートされていないウィンドウＮｏ．"), number);
  std::memcpy(Record->ChoiceWindowGeometry, c, sizeof c);
  SetCell(Record->ChoiceWindowPicture, sizeof Record->ChoiceWindowPicture, picture);
  return 1;
}

void CScript::SelectWindowGeometry() {
  if (!Record) return;
  const tagWINDOW_DEF& from = Record->Flags[FLAG_NOVEL_MODE] ? Record->NovelWindowDef : Record->MessageWindowDef;
  // ActiveWindow is a copy: a change to a definition takes effect only after the next call of this
  // method.
  std::memmove(&Record->ActiveWindow, &from, sizeof from);
}

// Tries .bmp first and falls back to .psd. `path` is filled in either way and holds the .psd name
// when neither exists; DrawWindowFrame goes on with it. `report` affects only the second test.
bool CScript::WindowPicturePath(const char* name, char* path, int size, bool report) {
  PicturePath(path, size, name, ".bmp");
  if (DataFileExists(path, true)) return true;
  PicturePath(path, size, name, ".psd");
  return DataFileExists(path, !report);
}

void CScript::DrawWindowFrame() {
  // Both are released first so that a definition without a picture, or one that fails to load,
  // leaves no old picture standing.
  ReleaseWindowSprite(SPRITE_WINDOW);
  ReleaseWindowSprite(SPRITE_WINDOW_OVERLAY);
  const tagWINDOW_DEF& w = Record->ActiveWindow;
  const int32_t x = GeometrySum(w.Geometry[0], w.Geometry[4]), y = GeometrySum(w.Geometry[1], w.Geometry[5]);
  char path[PARAMETER_SIZE + 16];
  if (w.Picture[0] && !IsNull(w.Picture)) {
    // Reported when missing, and still asked for: the loader says it failed.
    WindowPicturePath(w.Picture, path, sizeof path, true);
    if (LoadPictureAt(SPRITE_WINDOW, path, x, y)) FinishBoardPicture(SPRITE_WINDOW);
  }
  if (w.Picture[0]) {
    PicturePath(path, sizeof path, w.Picture, "_F.psd");
    if (DataFileExists(path, true)) LoadWindowPicture(SPRITE_WINDOW_OVERLAY, w.Picture, "_F.psd", x, y);
  }
  // The picture is loaded even in novel mode and only hidden, so that CmdNovel can show it again
  // without loading it.
  if (Record->Flags[FLAG_NOVEL_MODE]) ShowWindowSprite(SPRITE_WINDOW, false);
}

// ---------------------------------------------------------------- name plate and face

void ReleaseNamePlateSprites() {
  for (int i : {SPRITE_PLATE_BOARD, SPRITE_NAME_BOX, SPRITE_PLATE, SPRITE_PLATE_OVERLAY}) ReleaseWindowSprite(i);
}

// CmdText calls this with show 1 for each statement it draws. CmdClearPage calls it with 0, which
// also forgets the name, so a name lasts until the page is cleared.
void CScript::DrawNamePlate(int show, uint32_t colour) {
  if (!show) {
    std::free(SpeakerName);
    SpeakerName = nullptr;
    SpeakerNameSize = 0;
    ReleaseNamePlateSprites();
    return;
  }
  if (!SpeakerName || !SpeakerName[0] || !Record) return;
  const tagWINDOW_DEF& plate = Record->NamePlateDef;
  int32_t g[10];  // a copy: the record's fields are not aligned
  std::memcpy(g, plate.Geometry, sizeof g);
  const auto len = static_cast<int32_t>(std::strlen(SpeakerName));
  CDIBSprite* box = WindowSprite(SPRITE_NAME_BOX);
  CDIBSprite* text = WindowSprite(SPRITE_NAME_TEXT);
  // The width allows 14 pixels per byte: a name of three full-width characters is 6 bytes, so the
  // box is 6 * 14 + 28 = 112 wide.
  if (box && text && CreateWindowSurface(box, int64_t{len} * kNameCell + 28, int64_t{g[3]} + 28)) {
    if (text->SetText(SpeakerName, MessageFont(0), colour, 28, 36, len / 2, g[9], false))
      text->DrawMessage({text, nullptr, box->Bitmap(), 0, -1, 1});
    text->Release();
  }
  const int32_t px = GeometrySum(Record->ActiveWindow.Geometry[0], g[0]);
  const int32_t py = GeometrySum(Record->ActiveWindow.Geometry[1], g[1]);
  // Centring moves the box left by half the text's width: 6 bytes give 42 pixels.
  if (box) box->SetPos(GeometrySum(px, g[6], NameCentred ? -int64_t(len) * 7 : 0), GeometrySum(py, g[7]));

  // As with the window picture, an empty name (no plate defined yet) is none.
  if (!plate.Picture[0] || IsNull(plate.Picture)) return;
  char path[PARAMETER_SIZE + 16];
  if (!WindowPicturePath(plate.Picture, path, sizeof path, true)) return;
  if (LoadPictureAt(SPRITE_PLATE, path, GeometrySum(px, g[4]), GeometrySum(py, g[5]))) FinishBoardPicture(SPRITE_PLATE);
  PicturePath(path, sizeof path, plate.Picture, "_F.psd");
  if (DataFileExists(path, true)) LoadWindowPicture(SPRITE_PLATE_OVERLAY, plate.Picture, "_F.psd", GeometrySum(px, g[4]), GeometrySum(py, g[5]));
}

// Only stores the name; the plate is drawn with the next text statement, by DrawNamePlate.
int CScript::CmdSpeakerName(const CommandArgs&) {
  SkipWord();
  char name[PARAMETER_SIZE];
  ReadParameter(name);
  if (!SpeakerName) {
    // Room for the plate's lines, and never less than a whole expanded name.
    int64_t lines = Record->NamePlateDef.Geometry[9];
    if (lines < 0) lines = 0;
    if (lines > 1000) lines = 1000;
    size_t size = static_cast<size_t>(40 * lines + 2);
    // It is 40 bytes per line plus 2: three lines give 122, while one line's 42 is raised to the
    // minimum of 64.
    if (size < NAME_BUFFER_MIN) size = NAME_BUFFER_MIN;
    SpeakerName = static_cast<char*>(std::calloc(size, 1));
    SpeakerNameSize = SpeakerName ? size : 0;
  }
  if (SpeakerName) ExpandNamePlaceholders(SpeakerName, SpeakerNameSize, name);
  return 1;
}

int CScript::CmdSpeakerFace(const CommandArgs&) {
  SkipWord();
  char picture[PARAMETER_SIZE];
  ReadParameter(picture);
  if (FastForward) return 1;
  if (!picture[0]) {
    ReleaseWindowSprite(SPRITE_FACE);
    return 1;
  }
  // The alternative pictures: "k" faces have a "z" twin at the fifth letter.
  if (Record->Flags[FLAG_METER_FIRST] == 1 && picture[0] == 'k' && std::strlen(picture) >= 5) picture[4] = 'z';
  if (LoadWindowPicture(SPRITE_FACE, picture, ".psd", 0, 0)) {
    CDIBSprite* face = WindowSprite(SPRITE_FACE);
    face->SetPos(0, 600 - face->Height());
  }
  return 1;
}

void CScript::ShowSpeakerFace(const char* voiceList) {
  if (!Record || !voiceList || !voiceList[0] ||
      (!SameAsciiFolded(Record->ActiveWindow.Picture, "_Window2", sizeof Record->ActiveWindow.Picture) &&
       !ForceFaceWindow)) {
    ReleaseWindowSprite(SPRITE_FACE);
    return;
  }
  // The first slot whose name shares its first three letters with voiceList decides. If its
  // picture is missing the face is removed, and later slots are not tried.
  for (int slot : {1, 2, 3, 4}) {
    const char* name = Record->SlotName[slot];
    if (!name[0] || !SameAsciiFolded(name, voiceList, 3)) continue;
    char face[sizeof Record->SlotName[0]];
    SetCell(face, sizeof face, name);
    // A slot named "abc01" looks for the face "kbc01".
    face[0] = 'k';
    char path[sizeof face + 16];
    PicturePath(path, sizeof path, face, ".psd");
    if (DataFileExists(path, true) && LoadWindowPicture(SPRITE_FACE, face, ".psd", 0, 0)) {
      CDIBSprite* s = WindowSprite(SPRITE_FACE);
      s->SetPos(0, 600 - s->Height());
    } else {
      ReleaseWindowSprite(SPRITE_FACE);
    }
    return;
  }
  ReleaseWindowSprite(SPRITE_FACE);
}

// ---------------------------------------------------------------- novel mode and dimming

void CScript::ShowMessageWindow(int mode) {
  // Mode 0 prepares for text: it moves the dimming to the novel level, or back to 0 outside novel
  // mode. Other modes fade it to 0, unless the novel settings keep it.
  if (!Record) return;
  const bool novel = Record->Flags[FLAG_NOVEL_MODE] != 0;
  const int dim = Record->Flags[FLAG_NOVEL_DIM];
  int target = 0;
  if (mode == 0) {
    ShowWindowSprite(SPRITE_TEXT_SURFACE, true);
    if (novel) {
      // The rate counts the other way round from the dimming: a rate of 55 gives a target of 200.
      target = 255 - std::clamp(NovelNovelRate, 0, 255);
      if (dim == target) return;
    } else if (dim == 0) {
      return;
    }
  } else {
    if (novel && !NovelNovelMoji) ShowWindowSprite(SPRITE_TEXT_SURFACE, false);
    if (novel && !NovelNovelDisp) return;
  }
  if (FastForward || dim == target) return;

  // A speed of 0 changes the level by 4 per frame, and 16 by 68.
  int step = (std::clamp(NovelNovelSpd, 0, 16) + 1) * 4;
  if (target < dim) step = -step;
  for (int i = 0; i < 255 && step != 0; ++i) {
    const int next = Record->Flags[FLAG_NOVEL_DIM] + step;
    // Stops before passing the target, so the flag's byte cannot wrap; the exact target is set
    // after the loop. Going from 0 to 200 in steps of 12, the last step reaches 192.
    if (step > 0 ? next > target : next < target) break;
    Record->Flags[FLAG_NOVEL_DIM] = static_cast<uint8_t>(next);
    PumpFrame();
    if (Closing()) return;
    if (InputPressedMask & INPUT_DECIDE) {
      ClearInputBits(0, true);
      break;
    }
    if ((InputHeldMask & INPUT_CTRL) || SkipMode) break;
    PresentFrame(1);
  }
  Record->Flags[FLAG_NOVEL_DIM] = static_cast<uint8_t>(target);
  PresentFrame(1);
}

int CScript::CmdNovel(const CommandArgs& args) {
  SkipWord();
  // The flag has to be set before SelectWindowGeometry, which reads it to choose the definition.
  Record->Flags[FLAG_NOVEL_MODE] = args.n[0] ? 1 : 0;
  SelectWindowGeometry();
  ShowWindowSprite(SPRITE_WINDOW, !args.n[0]);
  return 1;
}

// ---------------------------------------------------------------- switches

int CScript::CmdClearPage(const CommandArgs&) {
  SkipWord();
  ReleaseWindowSprite(SPRITE_TEXT);
  ReleaseWindowSprite(SPRITE_TEXT_SURFACE);
  // This makes the next CmdText start the page anew, with a fresh surface, pen and indent.
  NewPage = 1;
  if (PageText) PageText[0] = 0;
  DrawNamePlate(0, TEXT_WHITE);
  ReleaseWindowSprite(SPRITE_FACE);
  return 1;
}

int CScript::CmdWindowSwitch(const CommandArgs& args) {
  SkipWord();
  SwitchMessageWindow(args.n[1] != 0);
  return 1;
}

void CScript::SwitchMessageWindow(bool on) {
  // The state is the record's own flag, and only a change acts: switching off twice calls
  // SaveRestoreWindowObjects once.
  uint8_t& off = Record->Flags[FLAG_WINDOW_OFF];
  if (!on && off == 0) {
    off = 1;
    SaveRestoreWindowObjects(3);
  } else if (on && off == 1) {
    off = 0;
    SaveRestoreWindowObjects(1);
  }
}

int CScript::CmdAutoReturn(const CommandArgs& args) {
  SkipWord();
  // The sense is reversed: an n[0] of 0 turns the switch on.
  AutoReturn = args.n[0] ? 0 : 1;
  return 1;
}

int CScript::CmdChoiceCentred(const CommandArgs& args) {
  SkipWord();
  ChoiceCentred = args.n[0] ? 1 : 0;
  return 1;
}

int CScript::CmdNameCentred(const CommandArgs& args) {
  SkipWord();
  NameCentred = args.n[0] ? 1 : 0;
  return 1;
}

int CScript::CmdFontRim(const CommandArgs&) {
  SkipWord();
  return 1;
}

int CScript::CmdBrackets(const CommandArgs& args) {
  SkipWord();
  char chars[PARAMETER_SIZE];
  ReadParameter(chars);
  if (args.n[0])
    SetCell(IndentBrackets, sizeof IndentBrackets, chars);
  else
    SetCell(KinsokuBrackets, sizeof KinsokuBrackets, chars);
  return 1;
}

int CScript::CmdDefaultX(const CommandArgs& args) {
  SkipWord();
  // n[0] names the flag, and the number is cut to 16 bits, so 70000 becomes 4464.
  Record->SetFlagI16(args.n[0], static_cast<int16_t>(ReadNumber()));
  return 1;
}
