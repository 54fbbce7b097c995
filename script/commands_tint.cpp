// Tints of the character pictures loaded later, the centre-sprite mode, the
// moving picture of spx_ and the character groups sp1..sp4_.
// set_rgb*: n = {kind, index}. sp1..sp4_ groups: n = {count, slot}, text =
// {transition}.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/ascii_case.h"
#include "graphics/sprite.h"
#include "script/command_table.h"
#include "script/layers.h"
#include "script/save_data.h"
#include "script/script.h"

namespace {
// Reads colour, movement and character commands, writes their settings down for later and, outside
// fast-forward, changes the sprites at once. The rows at the end join script words to handlers;
// the fixed numbers and the transition in a row let CmdSetRgb and CmdSpGroup serve several words.
// CmdSpx turns its decimal texts into 16.16 velocities through ReadDecimal and ToFixed. CmdSp1Mode
// moves the centre picture between its two sprite objects, and CmdSpGroup asks SlotToObject which
// one to fill.
uint8_t LowByte(int32_t v) { return static_cast<uint8_t>(v); }

bool Holds(int32_t object) { return Sprites[object] && Sprites[object]->IsReady(); }

// A decimal number with a fraction, as the run-time library reads it; false for
// text that is no finite number.
bool ReadDecimal(const char* text, float& out) {
  while (*text == ' ' || *text == '+') ++text;
  double v = 0;
  // from_chars takes neither leading blanks nor a plus, which is why they are skipped first. Text
  // after the number is ignored: "1.5x" gives 1.5.
  auto [end, ec] = std::from_chars(text, text + std::strlen(text), v);
  if (ec != std::errc() || end == text || !std::isfinite(v) || std::fabs(v) > 3.4e38) return false;
  out = static_cast<float>(v);
  return true;
}

// 16.16 pixels per frame, truncated toward zero and kept inside 32 bits.
int32_t ToFixed(double v) {
  const double f = std::trunc(v * 65536.0);
  // Written as a negation so that NaN ends here too instead of reaching the cast. In range, 1.5
  // gives 98304 and -0.5 gives -32768.
  if (!(f > -2147483648.0)) return INT32_MIN;
  if (f > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(f);
}
}  // namespace

// ---------------------------------------------------------------- colours

int CScript::CmdSetHsv(const CommandArgs&) {
  SkipWord();
  const int32_t h = ReadNumber(), s = ReadNumber(), v = ReadNumber();
  SaveData.Flags[FLAG_HSV_HUE] = LowByte(h / 2);  // the hue is kept halved
  SaveData.Flags[FLAG_HSV_HUE + 1] = LowByte(s);
  SaveData.Flags[FLAG_HSV_HUE + 2] = LowByte(v);
  return 1;
}

int CScript::CmdSetRgb(const CommandArgs& args) {
  SkipWord();
  const int32_t rgb[3] = {ReadNumber(), ReadNumber(), ReadNumber()};
  for (int i = 0; i < 3; ++i) {
    // Kind 0 goes to the RGB4 flags, kind 1 with index 0 to the RGB_EX flags, and indexes 1 to 3
    // to rows 0 to 2 of BackgroundTints, as signed bytes: 200 is stored as -56.
    if (args.n[0] == 0)
      SaveData.Flags[FLAG_RGB4_RED + i] = LowByte(rgb[i]);
    else if (args.n[1] == 0)
      SaveData.Flags[FLAG_RGB_EX_RED + i] = LowByte(rgb[i]);
    else
      BackgroundTints[std::clamp(args.n[1], 1, 3) - 1][i] = static_cast<int8_t>(LowByte(rgb[i]));
  }
  return 1;
}

// ---------------------------------------------------------------- moving picture

int CScript::CmdSpx(const CommandArgs&) {
  SkipWord();
  char picture[PARAMETER_SIZE], position[PARAMETER_SIZE], a[PARAMETER_SIZE], b[PARAMETER_SIZE],
      mode[PARAMETER_SIZE];
  // All five are read before any is judged, so a bad word leaves the script after the statement,
  // not inside it.
  for (char* p : {picture, position, a, b, mode}) ReadParameter(p);
  const int32_t slot = PositionToSlot(EvaluateExpression(position));
  const int32_t object = SlotToObject(slot);
  if (slot == 0) LookupTintByName(picture, false);  // by the name as written
  ResolveDefine(picture, PARAMETER_SIZE);
  MarkImageSeen(picture);

  int32_t tiling;
  if (std::strcmp(mode, "NOLOOP") == 0)
    tiling = NOLOOP;
  else if (std::strcmp(mode, "LOOP") == 0)
    tiling = LOOP;
  else if (std::strcmp(mode, "LOOP_X") == 0)
    tiling = LOOP_X;
  else {
    ReportBadParameter(mode);
    return 1;
  }
  float fa = 0, fb = 0;
  if (!ReadDecimal(a, fa)) return ReportBadParameter(a), 1;
  if (!ReadDecimal(b, fb)) return ReportBadParameter(b), 1;

  int32_t x = 0, y = 0, vx, vy, angle = 0;
  // For NOLOOP and LOOP the two decimals are the x and y speeds; for LOOP_X they are an angle in
  // degrees and a speed along it.
  if (tiling != LOOP_X) {
    vx = ToFixed(fa);
    vy = ToFixed(fb);
  } else {
    angle = static_cast<int32_t>(std::clamp(fa, -32768.0f, 32767.0f));
    // Centred on the screen: measured from its file, the layered one first.
    char path[PARAMETER_SIZE + 16];
    std::snprintf(path, sizeof path, "cg\\%s.psd", picture);
    if (!DataFileExists(path, true)) {
      std::snprintf(path, sizeof path, "cg\\%s.bmp", picture);
      if (!DataFileExists(path, false)) path[0] = 0;
    }
    CDIBSprite measure;
    if (path[0]) measure.LoadImage(path, false);
    const int32_t w = measure.IsReady() ? measure.Width() : 0, h = measure.IsReady() ? measure.Height() : 0;
    // 512 and 300 are half of 1024 by 600: a 1200 by 800 picture starts at -88, -100. With no file
    // the size is 0 and the start is the middle itself.
    x = 512 - w / 2;
    y = 300 - h / 2;
    const float radians = static_cast<float>(angle) * 0.017453292f;
    vx = ToFixed(static_cast<float>(std::cos(static_cast<double>(radians)) * fb));
    // Negated because y grows downward: angle 90 at speed 2 gives vy -131072, two pixels up per
    // frame.
    vy = ToFixed(static_cast<float>(-std::sin(static_cast<double>(radians)) * fb));
  }

  auto record = [&] {
    SaveData.SlotAngle[slot] = static_cast<int16_t>(angle);
    SaveData.SlotRotateCentre[slot] = 0;
  };
  if (FastForward) {
    RecordSlotPicture(slot, picture);
    SaveData.SlotX[slot] = x;
    SaveData.SlotY[slot] = y;
    SaveData.SlotTiling[slot] = static_cast<uint8_t>(tiling);
    SaveData.SlotVelocityX[slot] = vx;
    SaveData.SlotVelocityY[slot] = vy;
    record();
    return 1;
  }
  PlaceImage(object, picture, FADE_SET, x, y, vx, vy, tiling);
  record();  // placing resets the slot: the angle is written again
  CDIBSprite* sprite = Sprites[object];
  if (!sprite) return 1;
  sprite->SetVelocity(vx, vy);
  sprite->SetTiling(tiling);
  if (tiling == LOOP_X) {
    sprite->SetAngle(static_cast<float>(angle));
    sprite->SetRotationCenter(RotationCentre::OBJECT_CENTER);
    sprite->SetLoopSpeed(fb);
  }
  return 1;
}

// ---------------------------------------------------------------- centre mode

int CScript::CmdSp1Mode(const CommandArgs&) {
  SkipWord();
  char word[PARAMETER_SIZE];
  ReadParameter(word);
  uint8_t mode;
  if (std::strcmp(word, "MODE_FRONT") == 0)
    mode = MODE_FRONT;
  else if (std::strcmp(word, "MODE_BEHIND") == 0)
    mode = MODE_BEHIND;
  else {
    ReportBadParameter(word);
    return 1;
  }
  const uint8_t old = SaveData.Flags[FLAG_SP1_MODE];
  SaveData.Flags[FLAG_SP1_MODE] = mode;
  if (mode == old || (!Holds(OBJ_CENTRE_BEHIND) && !Holds(OBJ_CENTRE_FRONT))) return 1;
  if (FastForward) {
    // The rebuild at the end of fast-forward places the centre again.
    Sprites[OBJ_CENTRE_BEHIND]->Release();
    Sprites[OBJ_CENTRE_FRONT]->Release();
    return 1;
  }
  if (!Holds(OBJ_LEFT) && !Holds(OBJ_RIGHT)) {
    // With nobody at the sides there is nothing to pass in front of or behind, so exchanging the
    // two objects is enough.
    SwapSpriteOrder(OBJ_CENTRE_BEHIND, OBJ_CENTRE_FRONT);
    return 1;
  }
  // The side characters show the order: the centre moves through a fade of its
  // front copy.
  const bool behind = mode == MODE_BEHIND;
  const int32_t from = behind ? OBJ_CENTRE_FRONT : OBJ_CENTRE_BEHIND;
  const int32_t to = behind ? OBJ_CENTRE_BEHIND : OBJ_CENTRE_FRONT;
  CDIBSprite* old_ = Sprites[from];
  const int32_t x = old_->X(), y = old_->Y();
  char name[sizeof SaveData.SlotName[1]];
  // Copied first: the name lives in the slot's own record, which showing a picture may rewrite.
  SetCell(name, sizeof name, SaveData.SlotName[1]);
  ShowImage(to, name, FADE_SET, x, y);
  // The picture is loaded afresh: it keeps the animation the slot has.
  ApplyRecordedAnimation(Sprites[to], SaveData.SlotAnimMode[1], SaveData.SlotFrameTime[1]);
  // The front object is the one faded in both directions. Going behind, the new copy lies ready
  // under it and the front fades out; coming forward, the new front copy fades in over the old.
  RunTransition(behind ? FADE_OUT : FADE_IN, OBJ_CENTRE_FRONT, -1, -1, -1, 1);
  Sprites[from]->Release();
  return 1;
}

// ---------------------------------------------------------------- groups

int CScript::CmdSpGroup(const CommandArgs& args) {
  SkipWord();
  const int32_t count = std::clamp(args.n[0], 1, 3);
  const bool front = args.n[1] == 4;
  const char* t = args.text[0];
  char p[3][PARAMETER_SIZE] = {};
  for (int32_t i = 0; i < count; ++i) {
    ReadParameter(p[i]);
    ResolveDefine(p[i], PARAMETER_SIZE);
    MarkImageSeen(p[i]);
    ApplyAlternativePicture(p[i]);
  }
  if (front) {
    PlaceImage(OBJ_FRONT, p[0], FADE_SET, 0, 0, 0, 0, 0);
    return 1;
  }

  // Centre, left, right: the picture (null: the position is taken away) and x.
  const char* pic[3] = {};
  int32_t x[3] = {};
  // One picture goes to the centre, and two go to left and right with the centre emptied. Three
  // are written left, centre, right in the script, so the second becomes pic[0], and the sides use
  // their own three-character positions.
  switch (count) {
    case 1:
      pic[0] = p[0], x[0] = DefaultX(FLAG_DEFAULT_CENTRE);
      break;
    case 2:
      pic[1] = p[0], x[1] = DefaultX(FLAG_DEFAULT_LEFT);
      pic[2] = p[1], x[2] = DefaultX(FLAG_DEFAULT_RIGHT);
      break;
    default:
      pic[0] = p[1], x[0] = DefaultX(FLAG_DEFAULT_CENTRE);
      pic[1] = p[0], x[1] = DefaultX(FLAG_DEFAULT_LEFT3);
      pic[2] = p[2], x[2] = DefaultX(FLAG_DEFAULT_RIGHT3);
      break;
  }
  // Index i stands for slot i + 1 here, in pic and in x. The centre is looked up because it can be
  // in either of two objects.
  const int32_t objects[3] = {SlotToObject(1), OBJ_LEFT, OBJ_RIGHT};

  FadeOutBeforeBackground(false, t);
  if (std::strcmp(t, FADE_CROSS) == 0) {
    const char* cross[3];
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t slot = i + 1;
      const bool same = pic[i] && SaveData.SlotX[slot] == x[i] && EqualIgnoringAsciiCase(SaveData.SlotName[slot], pic[i]);
      // An empty text stands for a position to clear, null for one whose picture and x already
      // match, and a name for a picture to bring in.
      cross[i] = !pic[i] ? "" : same ? nullptr : pic[i];
    }
    CrossfadeSpritePairs(cross[0], x[0], cross[1], x[1], cross[2], x[2]);
    return 1;
  }
  int32_t placed[3] = {-1, -1, -1}, n = 0;
  for (int32_t i = 0; i < 3; ++i) {
    if (pic[i]) {
      PlaceImage(objects[i], pic[i], FADE_SET, x[i], 0, 0, 0, 0);
      // Packed without gaps: for two characters placed is left, right, -1.
      placed[n++] = objects[i];
    } else {
      // The record is cleared in fast-forward as well, so a rebuilt scene does not bring the
      // character back.
      SaveData.SlotName[i + 1][0] = 0;
      if (!FastForward) Sprites[objects[i]]->Release();
    }
  }
  StartTransition(t, placed[0], placed[1], placed[2], -1, 1);
  return 1;
}

namespace {
// A slot of -1 means the character positions; 4 sends the picture to the front layer. set_rgb2
// shares kind 1 with the ex words and differs by index 0.
const CommandEntry kTintRows[] = {
    {"set_hsv", &CScript::CmdSetHsv, {}, 0},
    {"spx_", &CScript::CmdSpx, {}, 0},
    {"sp1_mode", &CScript::CmdSp1Mode, {}, 0},
    {"set_rgb2", &CScript::CmdSetRgb, {{1, 0}, {}}, 0},
    {"set_rgb_ex1", &CScript::CmdSetRgb, {{1, 1}, {}}, 0},
    {"set_rgb_ex2", &CScript::CmdSetRgb, {{1, 2}, {}}, 0},
    {"set_rgb_ex3", &CScript::CmdSetRgb, {{1, 3}, {}}, 0},
    {"set_rgb4", &CScript::CmdSetRgb, {{0, 0}, {}}, 0},
    {"sp4_", &CScript::CmdSpGroup, {{1, 4}, {"FADE_SET"}}, 0},
    {"sp1", &CScript::CmdSpGroup, {{1, -1}, {"FADE_NONE"}}, 1},
    {"sp1_fi", &CScript::CmdSpGroup, {{1, -1}, {"FADE_IN"}}, 1},
    {"sp1_cf", &CScript::CmdSpGroup, {{1, -1}, {"FADE_CROSS"}}, 1},
    {"sp1_", &CScript::CmdSpGroup, {{1, -1}, {"FADE_SET"}}, 0},
    {"sp2", &CScript::CmdSpGroup, {{2, -1}, {"FADE_NONE"}}, 1},
    {"sp2_fi", &CScript::CmdSpGroup, {{2, -1}, {"FADE_IN"}}, 1},
    {"sp2_cf", &CScript::CmdSpGroup, {{2, -1}, {"FADE_CROSS"}}, 1},
    {"sp2_", &CScript::CmdSpGroup, {{2, -1}, {"FADE_SET"}}, 0},
    {"sp3", &CScript::CmdSpGroup, {{3, -1}, {"FADE_NONE"}}, 0},
    {"sp3_cf", &CScript::CmdSpGroup, {{3, -1}, {"FADE_CROSS"}}, 1},
    {"sp3_", &CScript::CmdSpGroup, {{3, -1}, {"FADE_SET"}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(TintCommands, kTintRows);
