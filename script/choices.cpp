// Choices: texts (or pictures) registered by def_sel/def_sel2 and offered by
// select/select2/select3; the taken one's number goes to S.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/read_list.h"
#include "graphics/dib.h"
#include "platform/clock.h"
#include "platform/sjis.h"
#include "settings/globals.h"
#include "settings/host.h"
#include "settings/random.h"
#include "settings/settings.h"
#include "script/command_table.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/message.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/slot_menu.h"
#include "script/window_sprites.h"

// Registers choices one statement at a time, then shows them together and waits until one is
// taken. RegisterChoice fills the next slot of parallel arrays: text, ordinal and picture names.
// RunChoice may shuffle the slots, has BuildChoiceDisplay turn them into window sprites, polls
// keys, mouse and automatic play, then releases the sprites and resets both counters. The slot
// index k ties a choice to its sprites, while the ordinal, which is the order in the script, gives
// the result and the read mark. A select must therefore follow its registrations, and the next
// group starts again from slot 0.
char ChoicePictureNames[CHOICE_MAX][10][PARAMETER_SIZE] = {};

namespace {
constexpr int kChoiceTextBlock = 512;
// Base sprite numbers: choice k uses base + k, and its mark i uses 230 + 10 * k + i, so mark 3 of
// choice 2 is sprite 253. The first three bases stand ten apart, so a k of 10 would run into the
// next group.
constexpr int kLeftEnd = 130, kWindowPicture = 140, kRightEnd = 150, kLabel = 170, kMarks = 230;
// Same order as the places array in RunChoice (window, left end, right end), which pairs them by
// adding i to kHighlight.
constexpr int kHighlight = 160, kHighlightLeft = 161, kHighlightRight = 162;
constexpr int64_t kAutoChoiceDelay = 3000;

// Script numbers reach the geometry: sums are made wide and brought back in range.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// True means that the slot has a sprite and its picture loaded, so callers use WindowSprite(index)
// without a null test after it.
bool LoadPicture(int index, const char* path) {
  CDIBSprite* s = WindowSprite(index);
  return s && s->LoadImage(path, false);
}

// The registered sprites of choices 0..n-1 and the highlight.
void ReleaseChoiceSprites(int n) {
  for (int k = 0; k < n && k < CHOICE_MAX; ++k) {
    for (int base : {kLeftEnd, kWindowPicture, kRightEnd, kLabel}) ReleaseWindowSprite(base + k);
    // All ten mark slots are released, however many names the choice had.
    for (int i = 0; i < 10; ++i) ReleaseWindowSprite(kMarks + 10 * k + i);
  }
  for (int i = kHighlight; i <= kHighlightRight; ++i) ReleaseWindowSprite(i);
}

// A choice is hit where its bar is drawn: the picture as scaled to the texts,
// and the two ends beside it.
bool ChoiceHit(int k, int32_t x, int32_t y) {
  for (int base : {kLeftEnd, kWindowPicture, kRightEnd})
    if (CDIBSprite* s = WindowSprite(base + k); s && s->HitTestAsDrawn(x, y)) return true;
  return false;
}

// Called in pairs by RunChoice: off before the wait, on again behind the loop, where each way out
// of it passes.
void SetNextChoiceItems(bool enabled) {
  SlotMenu().MnNext.Enabled = enabled;
  SlotMenu().CmNext.Enabled = enabled;
}
}  // namespace

int CScript::CmdRegisterChoice(const CommandArgs& args) {
  SkipWord();
  return RegisterChoice(args.n[0]);
}

int CScript::CmdChoiceMessage(const CommandArgs&) {
  // The text would only go to a buffer that nothing reads: it is stepped over.
  SkipWord();
  char text[TOKEN_SIZE];
  // Position is not moved by the read itself; the token's length is added by hand after it, here
  // and in RegisterChoice.
  ReadToken(text, TOKEN_SIZE);
  Position += static_cast<int32_t>(std::strlen(text));
  return 1;
}

int CScript::CmdSelect(const CommandArgs& args) {
  SkipWord();
  return RunChoice(args.n[0], args.n[1]);
}

// A text of NULL takes up an ordinal but no slot, so the numbers of later choices hold: with "a",
// NULL, "c" the slots keep ordinals 0 and 2, and S becomes 1 or 3.
int CScript::RegisterChoice(int withNames) {
  char text[TOKEN_SIZE];
  ReadToken(text, TOKEN_SIZE);
  Position += static_cast<int32_t>(std::strlen(text));
  if (ChoiceCount >= CHOICE_MAX) {
    ScriptError(SJ("選択肢はこれ以上登録できない"));
    return 1;
  }
  auto& names = ChoicePictureNames[ChoiceCount];
  // The slot may still hold the names of an earlier group, and the display reads names up to the
  // first empty one.
  for (auto& name : names) name[0] = 0;
  if (withNames) {
    char name[TOKEN_SIZE];
    // The list ends at NULL or after ten names; with ten names no closing NULL is read.
    for (int i = 0; i < 10; ++i) {
      ReadToken(name, TOKEN_SIZE);
      Position += static_cast<int32_t>(std::strlen(name));
      if (std::strcmp(name, "NULL") == 0) break;
      AppendText(names[i], sizeof names[i], name);
    }
  }
  if (std::strcmp(text, "NULL") != 0) {
    char*& block = ChoiceTexts[ChoiceCount];
    // A slot's block is allocated at its first use and then reused by later groups, which is why
    // it is emptied before the text is appended.
    if (!block) block = static_cast<char*>(std::malloc(kChoiceTextBlock));
    if (!block) {
      ScriptError(SJ("メモリが足りません"));
      return 0;
    }
    block[0] = 0;
    AppendText(block, kChoiceTextBlock, text);
    ChoiceOrdinals[ChoiceCount] = ChoiceOrdinal;
    ++ChoiceCount;
  }
  ++ChoiceOrdinal;
  return 1;
}

// With pictures, a choice is just the image names[0] at the place given by names[1] and names[2].
// Otherwise it is a label over a window bar with two end pieces and up to ten marks, and hidden
// highlight sprites are prepared for the hovered bar.
void CScript::BuildChoiceDisplay(int pictures) {
  const int n = std::min(ChoiceCount, CHOICE_MAX);
  if (!Record) return;
  // Copied out: the record is packed, its numbers are not aligned.
  int32_t c[12];
  std::memcpy(c, Record->ChoiceWindowGeometry, sizeof c);
  int len = 0;
  // Length in bytes of the longest text. A full-width Shift-JIS character has two, so len / 2
  // counts characters and (len / 2) * 28 is their width in pixels.
  for (int k = 0; k < n; ++k) len = std::max<int>(len, static_cast<int>(std::strlen(ChoiceTexts[k])));
  // Spreads the rows over the height: three choices give a step of 91 and rows at 119, 210 and
  // 301. A single choice stands at 163 instead of 210. The n + 1 also keeps the division valid
  // when nothing is registered.
  const int step = 364 / (n + 1);
  const int first = n == 1 ? 163 : step + 28;
  float sx = 1.0f;
  for (int k = 0; k < n; ++k) {
    // Looks up the same number, ReadId + ordinal + 1, that RunChoice passes to the read list once
    // a choice is taken. Both must change together.
    const bool taken = SelectSelected && !Record->Flags[FLAG_READ_MARKS_OFF] &&
                       ReadList.IsRead(ScriptPath, Record->ReadId + ChoiceOrdinals[k] + 1, false);
    const uint32_t colour = taken ? ReadTextColour() : TEXT_WHITE;
    const auto& names = ChoicePictureNames[k];
    if (pictures) {
      char path[PARAMETER_SIZE + 16];
      PicturePath(path, sizeof path, names[0], ".psd");
      if (LoadPicture(kWindowPicture + k, path)) {
        CDIBSprite* s = WindowSprite(kWindowPicture + k);
        s->SetPos(std::atoi(names[1]), std::atoi(names[2]));
        // Dimmed to half; RunChoice raises the hovered picture to 255.
        s->SetBrightness(128);
      }
      continue;
    }
    if (CDIBSprite* label = WindowSprite(kLabel + k);
        label && label->CreateLabel(ChoiceTexts[k], MessageFont(0), colour, 28, 0, 0, false)) {
      int64_t x = int64_t{c[0]} + c[4] + int64_t{k} * c[8];
      // Half the text width, at 14 per two bytes: a text of 20 bytes is 280 wide and moves left by
      // 140.
      if (ChoiceCentred) x -= static_cast<int64_t>(std::strlen(ChoiceTexts[k]) / 2) * 14;
      label->SetPos(Clamp32(x), Clamp32(int64_t{k} * step + first + c[5]));
    }
    const int32_t x2 = Clamp32(int64_t{c[0]} + c[4] - 350);
    const int32_t y2 = Clamp32(int64_t{first} + int64_t{k} * step + c[11]);
    // The marks below stand beside the window picture, and without it all the same.
    CDIBSprite* window = WindowSprite(kWindowPicture + k);
    char path[PARAMETER_SIZE + 16];
    PicturePath(path, sizeof path, Record->ChoiceWindowPicture, ".bmp");
    bool found = DataFileExists(path, true);
    if (!found) {
      PicturePath(path, sizeof path, Record->ChoiceWindowPicture, ".psd");
      found = DataFileExists(path, false);
    }
    if (found && LoadPicture(kWindowPicture + k, path)) {
      window->SetPos(x2, y2);
      window->StopAnimation(true);
      window->SetFrame(0);
      window->SetAlpha(255);
      if (Direct3DMode) {
        // Stretches the bar to the longest text: 20 bytes need 280, which on a picture 700 wide
        // gives 0.4. A width of 0 keeps the previous scale and avoids the division.
        if (window->Width() > 0) sx = static_cast<float>((len / 2) * 28) / static_cast<float>(window->Width());
        window->SetScale(sx, 1.0f);
        if (LoadPicture(kLeftEnd + k, "cg\\_WinSelL.psd")) {
          CDIBSprite* left = WindowSprite(kLeftEnd + k);
          // The ends follow the scaled bar outward from x 512, not from x2: with sx at 0.5 the
          // right end starts at 687.
          left->SetPos(static_cast<int32_t>(512.0f - sx * 350.0f - static_cast<float>(left->Width()) + 1.0f), y2);
        }
        if (LoadPicture(kRightEnd + k, "cg\\_WinSelR.psd"))
          WindowSprite(kRightEnd + k)->SetPos(static_cast<int32_t>(sx * 350.0f + 512.0f), y2);
      } else {
        if (LoadPicture(kLeftEnd + k, "cg\\_WinSelL.psd")) {
          CDIBSprite* left = WindowSprite(kLeftEnd + k);
          left->SetPos(Clamp32(int64_t{x2} - left->Width()), y2);
        }
        if (LoadPicture(kRightEnd + k, "cg\\_WinSelR.psd"))
          WindowSprite(kRightEnd + k)->SetPos(Clamp32(int64_t{x2} + window->Width()), y2);
      }
    }
    const int32_t windowWidth = window ? window->Width() : 1;
    for (int i = 0; i < 10 && names[i][0]; ++i) {
      // A mark that cannot be loaded leaves its place empty, because the position below is
      // computed from i and not from the marks already shown.
      if (!DataFileExists(names[i], true) || !LoadPicture(kMarks + 10 * k + i, names[i])) continue;
      CDIBSprite* mark = WindowSprite(kMarks + 10 * k + i);
      mark->SetPos(Clamp32(int64_t{x2} + windowWidth + int64_t{i} * mark->Width()), y2);
    }
  }
  ChoiceShown = n;
  if (pictures) return;
  char path[PARAMETER_SIZE + 16];
  PicturePath(path, sizeof path, Record->ChoiceWindowPicture, "_S.psd");
  if (LoadPicture(kHighlight, path)) {
    CDIBSprite* s = WindowSprite(kHighlight);
    s->SetAlpha(255);
    // The highlight takes the scale of the bars, since it is later laid exactly over one of them.
    if (Direct3DMode) s->SetScale(sx, 1.0f);
    s->Show(false);
  }
  if (LoadPicture(kHighlightLeft, "cg\\_WinSelL_S.psd")) WindowSprite(kHighlightLeft)->Show(false);
  if (LoadPicture(kHighlightRight, "cg\\_WinSelR_S.psd")) WindowSprite(kHighlightRight)->Show(false);
}

// Runs the whole select statement and returns 1 on all paths. S is written only if a choice was
// taken; a wait ended from outside leaves it as it was.
int CScript::RunChoice(int shuffle, int pictures) {
  char number[PARAMETER_SIZE];
  ReadParameter(number);
  ReturnBeforeJumpRequest = 0;
  BacklogVoiceKept = 0;
  if (!DebugAutoSelect && FastForward) RebuildSceneFromState();
  ReleaseWindowSprite(407);
  // The parameter has to be 1. Another value is reported, and the choice is still offered.
  if (EvaluateExpression(number) != 1) ScriptError(SJ("現在サポートされていないウィンドウＮｏ．"), number);

  // Taken once: a load or a backlog jump inside the wait resets the registered choices.
  const int n = std::min(ChoiceCount, CHOICE_MAX);
  ChoiceShown = n;
  // Exchanges one random pair, which may be the same slot twice and then changes nothing. Ordinals
  // move with their texts, so S still names the choice as registered. The test for n > 1 also
  // keeps zero out of the modulo.
  if (shuffle && n > 1 && !DebugMode) {
    const int d = EngineRandom() % n;
    const int f = EngineRandom() % n;
    std::swap(ChoiceTexts[d], ChoiceTexts[f]);
    std::swap(ChoiceOrdinals[d], ChoiceOrdinals[f]);
  }
  BuildChoiceDisplay(pictures);

  UpdateSlotMenuItems(1);
  SetNextChoiceItems(false);
  if (!Record || !Record->Flags[FLAG_WINDOW_OFF]) LoadIconBar();
  WaitingForInput = 1;
  ++InputWaits;
  if (Record && !Record->Flags[FLAG_READ_MARKS_OFF]) ReadList.IsRead(ScriptPath, Record->ReadId, true);
  ReleaseWindowSprite(SPRITE_RETURN_CURSOR);

  RecordBacklogEntry(0, "", 0);
  RecordBacklogEntry(0, SJ("\n選択肢【未選択】\n\n"), 1);

  // Automatic play with F101 highlights the first choice and takes it after a while.
  // Its Down and its click are posted as presses only: no key or button is down,
  // so nothing waits for a release that never comes.
  bool autoChoice = AutoMode && Record && Record->Flags[FLAG_METER_FIRST] != 0;
  bool autoClickPosted = false;
  bool autoMove = false;
  if (autoChoice) {
    InputPressedMask |= INPUT_DOWN;
    autoMove = true;
  }
  const int64_t start = TickCount64();

  int hovered = -1;
  int taken = -1;
  int code = 0;
  // Values no pointer has, so the first pass tests where the mouse already rests.
  int32_t lastX = INT32_MIN, lastY = INT32_MIN;
  for (;;) {
    if (PollWaitFrame(false, true)) {
      code = -1;
      break;
    }
    const int64_t now = TickCount64();
    // The start time is not moved, so the automatic delay goes on running while the game is
    // inactive.
    if (!GameActive()) {
      SleepMs(100);
      continue;
    }
    if (DebugAutoSelect) {
      // Nothing registered: nothing to take, the statement ends without a result.
      if (n >= 1) taken = 0;
      break;
    }
    const int before = hovered;
    // Hover follows the mouse only when it moves; otherwise a resting pointer would undo each
    // arrow key on the next frame.
    if (MouseX != lastX || MouseY != lastY) {
      lastX = MouseX;
      lastY = MouseY;
      hovered = -1;
      for (int k = 0; k < n; ++k) {
        if (ChoiceHit(k, MouseX, MouseY)) {
          hovered = k;
          break;
        }
      }
    }
    bool arrowFromAuto = false;
    if (InputPressedMask & (INPUT_UP | INPUT_LEFT)) {
      ClearInputBits(0, true);
      // Wraps at both ends: with three choices, up from 0 or from no selection (-1) gives 2, and
      // down from 2 or -1 gives 0.
      hovered = n > 0 ? (hovered - 1 < 0 ? n - 1 : hovered - 1) : -1;
    } else if (InputPressedMask & (INPUT_DOWN | INPUT_RIGHT)) {
      ClearInputBits(0, true);
      hovered = n > 0 ? (hovered + 1 >= n ? 0 : hovered + 1) : -1;
      arrowFromAuto = autoMove;
      // The posted Down lights the first choice, wherever the pointer rests.
      if (arrowFromAuto && n > 0) hovered = 0;
    }
    autoMove = false;
    if (!MessageWindowShown) {
      // While the message window is hidden nothing is hovered, so no press can take a choice that
      // is out of sight.
      hovered = -1;
    } else {
      for (int i = kHighlight; i <= kHighlightRight; ++i) ShowWindowSprite(i, false);
      if (pictures) {
        for (int k = 0; k < n; ++k)
          if (CDIBSprite* s = WindowSprite(kWindowPicture + k)) s->SetBrightness(k == hovered ? 255 : 128);
      } else if (hovered >= 0 && hovered < n) {
        const int places[3] = {kWindowPicture, kLeftEnd, kRightEnd};
        for (int i = 0; i < 3; ++i) {
          CDIBSprite* from = WindowSprite(places[i] + hovered);
          CDIBSprite* to = WindowSprite(kHighlight + i);
          if (!from || !to || !to->Bitmap()) continue;
          to->SetPos(from->X(), from->Y());
          to->Show(true);
        }
      }
    }
    // A hover change that did not come from the posted Down is the player's own and ends the
    // automatic choice for the rest of this wait.
    if (hovered != before && !arrowFromAuto) autoChoice = false;
    if (autoChoice && !autoClickPosted && now - start > kAutoChoiceDelay) {
      InputPressedMask |= INPUT_DECIDE;
      autoClickPosted = true;
    }
    // Tested ahead of PollWindowInput, so a press on a choice is used up here and does not act as
    // a general window click.
    if (MessageWindowShown && (InputPressedMask & INPUT_DECIDE) && hovered >= 0 && hovered < n) {
      ClearInputBits(0, true);
      taken = hovered;
      break;
    }
    code = PollWindowInput(1);
    if (code == 1 || code == 3) break;
    ClearInputBits(0, true);
    PresentFrame(1);
  }

  SetNextChoiceItems(true);
  ReleaseWindowSprite(SPRITE_TEXT);
  ReleaseWindowSprite(SPRITE_NAME_BOX);
  WaitingForInput = 0;
  UpdateSlotMenuItems(0);
  ReleaseChoiceSprites(n);
  // Only the counters go back to 0. The texts and ordinals stay in their slots and are still read
  // below for the result and the backlog line.
  ChoiceCount = 0;
  ChoiceOrdinal = 0;
  if (code == -1 || code == 1 || code == 3 || taken < 0) return 1;

  // Kept before the result: loading it offers this choice again.
  WriteSaveSlot(900);
  const int32_t s = ChoiceOrdinals[taken] + 1;
  if (Record) {
    Record->Vars['S' - 'A'] = s;
    ReadList.IsRead(ScriptPath, Record->ReadId + s, true);
  }
  if (DebugMode) Host.RefreshFlagViewer();
  std::string line = SJ("\n選択肢【");
  // Appending a null pointer to a std::string is undefined, hence the empty text.
  line += ChoiceTexts[taken] ? ChoiceTexts[taken] : "";
  line += SJ("】\n\n");
  RecordBacklogEntry(1, line.c_str(), 1);
  NewPage = 1;
  return 1;
}
