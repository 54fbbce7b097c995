// The backlog screen: pages of the last messages over the dimmed game, their
// voices again, and the jump back to one of them. Every way out is a jump back:
// the chosen message's scene, variables and flags return and it runs again from
// its voice statement.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "graphics/bitmap.h"
#include "graphics/sprite.h"
#include "graphics/text.h"
#include "files/read_list.h"
#include "platform/clock.h"
#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/message.h"
#include "script/save_data.h"
#include "script/save_slots.h"
#include "script/script.h"
#include "script/slot_menu.h"
#include "script/window_sprites.h"
#include "settings/host.h"
#include "settings/settings.h"
#include "sound/ds.h"

namespace {
// Lies just outside kScreenFirst to kScreenLast, so hiding or releasing that range leaves the dim
// layer alone; it is shown, hidden and released by calls of its own.
constexpr int kDim = 79;
constexpr int kPageText = 80;
constexpr int kPagePicture = 81;
constexpr int kLogWindow = 83;
constexpr int kLogWindowOverlay = 84;
constexpr int kPage = 85;
constexpr int kPlateBoard = 90;
constexpr int kPlate = 91;
constexpr int kPlateOverlay = 92;
constexpr int kNameBox = 93;
constexpr int kNameText = 94;
constexpr int kButtonFirst = 101;  // button b is sprite 100 + b
constexpr int kButtonCount = 7;
constexpr int kGuide = 111;
constexpr int kCounter = 129;
constexpr int kScreenFirst = 80, kScreenLast = 129;
constexpr int kBacklogIcon = SPRITE_ICON_PLATE + 1;
constexpr int32_t kWindowTop = 399;

// Counted from 1: button b is also entry b of kButtonPictures, whose entry 0 is unused, and has
// frame b - 1 of the guide picture.
enum Button { kVoice = 1, kJump, kOlder, kNewer, kOldest, kNewest, kClose };
const char* const kButtonPictures[kButtonCount + 1] = {nullptr,    "_lVo",  "_lCont",   "_lPrev",
                                                       "_lNext",   "_lTop", "_lBottom", "_lClose"};

// What one pass of the screen's input asks for.
enum class Move { None, Oldest, Newest, Voice, OlderMessage, NewerMessage };
// Kept apart from Move because one pass can ask for both, a held key and a click for example. The
// move is carried out first, then the step.
enum class Step { None, Older, Newer, Close };

// Distance 1 is the newest finished entry; the head itself is the place the next message is
// written to. The mask wraps negative positions round and needs a BACKLOG_SIZE that is a power of
// two: head 2 at distance 3 gives -1, the last entry of the ring.
tagBACKLOG_ENTRY& EntryAt(tagSAVE_DATA& r, int32_t distance) {
  return r.Backlog[(r.BacklogHead - distance) & (BACKLOG_SIZE - 1)];
}

// Used for the pictures a game may leave out, so that they are skipped and not loaded in vain.
bool CgExists(CScript& s, const char* name) {
  char path[PARAMETER_SIZE + 16];
  PicturePath(path, sizeof path, name, ".psd");
  return s.DataFileExists(path, true);
}

void SetButton(int b, bool visible) { ShowWindowSprite(kButtonFirst - 1 + b, visible); }

void ReleaseRange(int first, int last) {
  for (int i = first; i <= last; ++i) ReleaseWindowSprite(i);
}

// Lines an older message takes on the page, counted one character at a time so
// that no column count can stall it: a wrapped character goes to the next line.
int32_t EstimateLines(const char* text, int32_t columns) {
  // Only newlines and two-byte characters count; other single bytes take no column here. A line is
  // counted when it ends, so the text must close with a newline for its last line to be included.
  // With 3 columns, four plain characters and a newline give 2: the third character wraps, since a
  // plain one may not stand in the last column.
  columns = std::max(columns, 1);
  int32_t lines = 0, column = 0, indent = 0;
  for (const char* p = text; *p;) {
    const int n = CScript::CharLength(p);
    if (*p == '\n') {
      ++lines;
      column = indent;
    } else if (n == 2) {
      // Lines after such a bracket start one column to its right, also past a newline. The cap
      // keeps the indent inside the line when the bracket stands at its end.
      if (IsBracket(true, p)) indent = std::min(column + 1, columns - 1);
      // The last column takes only a character that IsBracket(false) accepts. It moves the column
      // to `columns`, and whatever follows then wraps.
      const bool last = column == columns - 1;
      if (column >= columns || (last && !IsBracket(false, p))) {
        ++lines;
        column = indent;
      }
      ++column;
    }
    p += n;
  }
  return lines;
}

// Text into a picture through a text sprite, at once.
void DrawTextInto(CDIBSprite* sprite, CDIBitmap* target, const char* text, int font, int32_t advance,
                  int32_t lineHeight, int32_t columns, int32_t lines, int32_t x, int32_t y) {
  // The sprite only carries the text: its pixels end up in `target`, so one sprite can serve many
  // texts in turn. If either is missing or the text cannot be set, the target stays as it was.
  if (!sprite || !target) return;
  if (!sprite->SetText(text, MessageFont(font), TEXT_WHITE, advance, lineHeight, columns, lines, true)) return;
  sprite->SetPos(x, y);
  sprite->DrawMessage({sprite, nullptr, target, 0, -1, 1});
}

// There is one saved state, not a stack: a second DisableHistoryItems before the restore would
// save the disabled state and lose the real one.
bool g_savedPrev = false, g_savedNext = false;

void DisableHistoryItems() {
  SlotMenuItems& m = SlotMenu();
  g_savedPrev = m.MnPrev.Enabled;
  g_savedNext = m.MnNext.Enabled;
  m.MnPrev.Enabled = m.MnNext.Enabled = false;
}

void RestoreHistoryItems() {
  SlotMenuItems& m = SlotMenu();
  m.MnPrev.Enabled = g_savedPrev;
  m.MnNext.Enabled = g_savedNext;
}
}  // namespace

// Draws the page of the entry at `distance`. With `restore` 0 it serves paging: older messages are
// added if LogOld is set, and scene and sounds follow only with LogCg and LogBgm. With `restore` 1
// it serves the jump back: scene and sounds always return and older messages are left out.
// Bringing back the scene writes into the record itself, not just to the screen.
bool CScript::DrawBacklogPage(int distance, int restore) {
  if (!Record) return false;
  tagSAVE_DATA& r = *Record;
  const tagBACKLOG_ENTRY& e = EntryAt(r, distance);
  // The flag is the one stored with the message, so whether a jump is offered changes from page to
  // page.
  ShowWindowSprite(kButtonFirst + kJump - 1, e.Flags[FLAG_READ_MARKS_OFF] == 0);

  int32_t w[10];
  std::memcpy(w, r.MessageWindowDef.Geometry, sizeof w);
  // The older messages stack above the window on a surface taller than the screen.
  const int64_t above = LogOld ? int64_t{w[9]} * 36 : 0;
  CDIBSprite* page = WindowSprite(kPage);
  CDIBitmap* target = nullptr;
  int32_t textX = w[6], textY = w[7];
  if (page) {
    bool made;
    if (LogOld) {
      // Above the screen, no more rows than the screen itself would hold.
      made = page->CreateBoxWithin(SCREEN_WIDTH, SCREEN_HEIGHT + above, SCREEN_WIDTH, 2 * SCREEN_HEIGHT);
      // The surface starts `above` pixels over the screen, so its row `above` is the screen's top
      // row. With w[9] = 4 and w[7] = 20, `above` is 144 and the text lies at 20 + 399 + 144 = 563
      // in the surface, which is 419 on the screen.
      if (made) page->SetPos(0, int32_t(-above));
      textY = GeometrySum(w[7], 399, above);
    } else {
      made = CreateWindowSurface(page, w[2], w[3]);
      if (made) page->SetPos(w[0], w[1]);
    }
    if (made) {
      page->Show(true);
      target = page->Bitmap();
    }
  }
  CDIBSprite* text = WindowSprite(kPageText);
  DrawTextInto(text, target, e.PageText, 0, 28, 36, w[8], w[9], textX, textY);

  if (e.Speaker[0]) {
    int32_t p[10];
    std::memcpy(p, r.NamePlateDef.Geometry, sizeof p);
    // Bounded by the cell, which may be filled to its last byte without a terminator.
    const auto len = static_cast<int32_t>(strnlen(e.Speaker, sizeof e.Speaker));
    CDIBSprite* box = WindowSprite(kNameBox);
    CDIBSprite* name = WindowSprite(kNameText);
    // 14 pixels a byte, so 28 for a two-byte character, and one character to spare. A name of 6
    // bytes gets 112 pixels and 4 columns, one more than its 3 characters, which keeps the last of
    // them from wrapping.
    if (box && CreateWindowSurface(box, int64_t{len} * 14 + 28, int64_t{p[3]} + 28)) {
      char speaker[sizeof e.Speaker + 1] = {};
      std::memcpy(speaker, e.Speaker, sizeof e.Speaker);
      DrawTextInto(name, box->Bitmap(), speaker, 0, 28, 36, len / 2 + 1, p[9], 0, 0);
      if (name) name->Release();
      // Centring moves the box left by half the text's width, 7 pixels a byte: 42 for 6 bytes.
      box->SetPos(GeometrySum(p[0], p[6], NameCentred ? -int64_t(len) * 7 : 0), GeometrySum(p[1], p[7], 399));
      box->Show(true);
    }
    ShowWindowSprite(kPlateBoard, WindowBoard);
    ShowWindowSprite(kPlate, WindowWindow);
    ShowWindowSprite(kPlateOverlay, WindowWindow);
  } else {
    for (int i : {kPlateBoard, kPlate, kPlateOverlay}) ShowWindowSprite(i, false);
    // Otherwise the name from the page before would stay on a page without a speaker.
    ReleaseWindowSprite(kNameBox);
  }

  if (!restore && LogOld && target) {
    // Works upwards from row 400 of the screen: each older message is moved up by its own height
    // and drawn there. With `above` 144 the start is 544, and a message of two lines lands at 484.
    // The loop ends at the surface's top margin or after the oldest entry.
    int64_t y = above + 400;
    static char older[sizeof e.Speaker + 8 + sizeof e.PageText + 2];
    for (int32_t k = 1; distance + k <= r.BacklogCount && k < BACKLOG_SIZE; ++k) {
      const tagBACKLOG_ENTRY& o = EntryAt(r, distance + k);
      older[0] = 0;
      // One byte longer than the cell and zeroed, so that a full cell still ends.
      char cell[sizeof o.PageText + 1] = {};
      if (o.Speaker[0]) {
        std::memcpy(cell, o.Speaker, sizeof o.Speaker);
        AppendText(older, sizeof older, cell);
        AppendText(older, sizeof older, SJ("】\n"));
      }
      std::memcpy(cell, o.PageText, sizeof o.PageText);
      cell[sizeof o.PageText] = 0;
      AppendText(older, sizeof older, cell);
      const size_t n = std::strlen(older);
      // EstimateLines counts a line at its newline, so without this one the last line would
      // overlap the message below.
      if (n == 0 || older[n - 1] != '\n') AppendText(older, sizeof older, "\n");
      y -= int64_t{30} * EstimateLines(older, w[8]);
      if (y <= 30) break;
      DrawTextInto(text, target, older, 2, 24, 30, w[8], GeometrySum(w[9], 1), 193, int32_t(y));
      // Two columns: alone in its last column the bracket would wrap out of its one line.
      if (o.Speaker[0]) DrawTextInto(text, target, SJ("【"), 2, 24, 30, 2, 1, 169, int32_t(y));
    }
  }
  if (text) text->Release();

  if (restore || LogCg) {
    // Compared before the record's flag is overwritten, as the two would be equal afterwards.
    if (e.Flags[FLAG_SP1_MODE] != r.Flags[FLAG_SP1_MODE]) {
      ReleaseWindowSprite(10);
      ReleaseWindowSprite(16);
    }
    r.Flags[FLAG_SP1_MODE] = e.Flags[FLAG_SP1_MODE];
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
      CopyWholeCharacters(r.SlotName[slot], sizeof r.SlotName[slot], e.SlotName[slot], sizeof e.SlotName[slot]);
    CopySlotBlock(r, e);
    // Comes after the names and the slot block are in the record, so the sprites are rebuilt for
    // this message's scene and not the last one's.
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) ReloadSlotSprite(slot, true);
    r.Flags[FLAG_BG_EFFECT] = e.Flags[FLAG_BG_EFFECT];
    for (int flag : {FLAG_EFFECT_HIGH, FLAG_EFFECT_LOW}) {
      // One byte holds two values, the slot in the high four bits and the effect in the low four:
      // 0x35 sets effect 5 on slot 3.
      const uint8_t code = e.Flags[flag];
      if (CDIBSprite* s = WindowSprite(SlotToObject(code >> 4))) s->SetEffect(code & 0x0F);
    }
    r.ScreenPan = e.ScreenPan;
    if (Display) Display->SetScroll(r.ScreenPan);
  }

  if (restore || LogBgm) {
    RestartSoundChannel(CHANNEL_BGM, e.BgmName, 1);
    RestartSoundChannel(CHANNEL_SE, e.SeName, e.SeLoop);
    RestartSoundChannel(CHANNEL_SE_BGM, e.SeBgmName, e.SeBgmLoop);
    RestartSoundChannel(CHANNEL_SE_X, e.SeXName, e.SeXLoop);
    // Follows the restarts so that it acts on the channel as they left it. The sound is silenced
    // only for a message that has a voice.
    if (VolumeSexOff && e.VoiceName[0] && Channels[CHANNEL_SE_X]) Channels[CHANNEL_SE_X]->SetVolume(0, true);
  }

  // Passes a place in the ring, not a distance. With LogWindowOff or LogLumiCancel this call lasts
  // until the voice ends or is stopped, so the rest of the page waits for it. A jump back sets
  // BacklogVoiceKept to skip it.
  if (LogVoice && !BacklogVoiceKept) ReplayBacklogVoice((r.BacklogHead - distance) & (BACKLOG_SIZE - 1), 1);

  ShowWindowSprite(kPageText, WindowBoard);
  ShowWindowSprite(kPagePicture, WindowBoard);

  if (CDIBSprite* counter = WindowSprite(kCounter)) {
    char label[32];
    std::snprintf(label, sizeof label, "%3d/%d", distance, int(r.BacklogCount));
    if (counter->CreateLabel(label, MessageFont(0), TEXT_WHITE, 28, 0, 0, false)) {
      counter->SetPos(884, 405);
      counter->Show(true);
    }
  }
  ShowWindowSprite(kLogWindow, e.Flags[FLAG_NOVEL_MODE] == 0);
  return true;
}

// Loads the screen's pictures once; DrawBacklogPage then only fills in and shows what changes with
// the page. The settings that hide the window or the board are applied last, over the state the
// loading left.
void CScript::OpenBacklogWindow() {
  if (!Record) return;
  const bool black = DebugBackgroundOff || WindowBlack;
  if (LoadWindowPicture(kLogWindow, "_WinLog", ".psd", 0, kWindowTop) && black) BlackenPicture(kLogWindow);
  if (CgExists(*this, "_WinLog_F")) LoadWindowPicture(kLogWindowOverlay, "_WinLog_F", ".psd", 0, kWindowTop);
  const tagWINDOW_DEF& plate = Record->NamePlateDef;
  // As in the message window, an empty name is a plate not defined yet.
  if (plate.Picture[0] && std::strcmp(plate.Picture, "NULL") != 0) {
    int32_t p[10];
    std::memcpy(p, plate.Geometry, sizeof p);
    const int32_t x = GeometrySum(p[0], p[4]), y = GeometrySum(p[1], p[5], kWindowTop);
    if (LoadWindowPicture(kPlate, "_WinLogNam", ".psd", x, y) && black) BlackenPicture(kPlate);
    // With an overlay present the plate under it is made fully opaque.
    if (CgExists(*this, "_WinLogNam_F") && LoadWindowPicture(kPlateOverlay, "_WinLogNam_F", ".psd", x, y))
      if (CDIBSprite* s = WindowSprite(kPlate)) s->SetAlpha(255);
  }
  if (CgExists(*this, "_WinLogPag")) LoadWindowPicture(kPagePicture, "_WinLogPag", ".psd", 834, kWindowTop);
  for (int b = 1; b <= kButtonCount; ++b) {
    if (b == kClose && !CgExists(*this, kButtonPictures[b])) continue;
    const int index = kButtonFirst - 1 + b;
    if (!LoadWindowPicture(index, kButtonPictures[b], ".psd", 375, 575)) continue;
    CDIBSprite* s = WindowSprite(index);
    // The frames are states and not an animation: 0 is the button at rest, 1 the button under the
    // mouse.
    s->StopAnimation(true);
    s->SetFrame(0);
    // The other buttons depend on the page and are shown by each pass of RunBacklogScreen.
    s->Show(b == kJump || b == kClose);
  }
  if (CgExists(*this, "_lMessage") && LoadWindowPicture(kGuide, "_lMessage", ".psd", 0, 0)) {
    WindowSprite(kGuide)->StopAnimation(true);
    ShowWindowSprite(kGuide, false);
  }
  if (!WindowWindow)
    for (int i : {kLogWindow, kPlate}) ShowWindowSprite(i, false);
  if (!WindowBoard)
    for (int i : {kPageText, kPlateBoard, kPagePicture}) ShowWindowSprite(i, false);
}

// `index` is a place in the ring when `isEntry` is set, otherwise a distance back from the head.
// The call returns with the voice still playing, unless a setting takes the page or the dim layer
// away during it; then it runs its own frames until the voice ends. The result is true in every
// case.
bool CScript::ReplayBacklogVoice(int index, int isEntry) {
  if (!Record) return true;
  const int entry = isEntry ? index : (Record->BacklogHead - index) & (BACKLOG_SIZE - 1);
  PlayVoice(1, entry, 1, nullptr);
  if (!LogWindowOff && !LogLumiCancel) return true;
  // Nothing to listen to (no voice, or voices off): the page is not taken down,
  // not even for one frame.
  if (!AnyVoicePlaying()) return true;

  bool visible[kScreenLast - kScreenFirst + 1] = {};
  if (LogWindowOff)
    for (int i = kScreenFirst; i <= kScreenLast; ++i) {
      visible[i - kScreenFirst] = WindowSpriteVisible(i);
      ShowWindowSprite(i, false);
    }
  if (LogLumiCancel) ShowWindowSprite(kDim, false);
  for (;;) {
    if (PollWaitFrame(false, true)) break;
    PresentFrame();
    if (!AnyVoicePlaying()) break;
    // Decide and cancel are used up by stopping the voice, so they do not also press a button or
    // leave the screen. A page key stops it too, but its bit is not cleared here.
    if (InputPressedMask & (INPUT_DECIDE | INPUT_CANCEL)) ClearInputBits(0, true);
    else if (!(InputPressedMask & (INPUT_PAGE_UP | INPUT_PAGE_DOWN))) continue;
    for (int i = CHANNEL_VOICE; i < CHANNEL_VOICE + VOICE_CHANNEL_COUNT; ++i)
      if (Channels[i]) Channels[i]->Stop();
    break;
  }
  // Reached however the wait ended, so the page always comes back with the visibility it had.
  if (LogLumiCancel) ShowWindowSprite(kDim, true);
  if (LogWindowOff)
    for (int i = kScreenFirst; i <= kScreenLast; ++i) ShowWindowSprite(i, visible[i - kScreenFirst]);
  return true;
}

// Runs the screen until a jump back. False means that there was nothing to show, the jump was
// refused or the program is ending; true means that the message was jumped to or the frame poll
// ended the wait.
bool CScript::RunBacklogScreen() {
  if (!Record || Record->BacklogCount <= 0) return false;
  tagSAVE_DATA& r = *Record;
  // Paging may bring pictures and sounds of older messages into the record; a
  // refused jump puts the game back as it was.
  const auto before = std::make_unique<tagSAVE_DATA>(r);
  DisableHistoryItems();
  if (SkipCancel) SetAutoMode(false);
  if (Skip2Cancel) SetSkipMode(false);
  OpenBacklogWindow();

  // Open before the first page: its voice replay is part of the screen, so the
  // right-click menu stays shut and a right click stops the voice.
  BacklogOpen = 1;
  int32_t d = 1;
  // An earlier jump back leaves this set, which would keep the pages silent.
  BacklogVoiceKept = 0;
  DrawBacklogPage(1, 0);

  static bool groupVisible[SPRITE_WINDOW_GROUP_LAST - SPRITE_WINDOW_GROUP_FIRST + 1];
  static bool choiceVisible[SPRITE_CHOICE_LAST - SPRITE_CHOICE_FIRST + 1];
  // The return cursor's sprite becomes the dim layer.
  const bool hadCursor = WindowSpriteHasPicture(SPRITE_RETURN_CURSOR);
  for (int i = SPRITE_CHOICE_FIRST; i <= SPRITE_CHOICE_LAST; ++i) {
    choiceVisible[i - SPRITE_CHOICE_FIRST] = WindowSpriteVisible(i);
    ShowWindowSprite(i, false);
  }
  for (int i = SPRITE_WINDOW_GROUP_FIRST; i <= SPRITE_WINDOW_GROUP_LAST; ++i) {
    groupVisible[i - SPRITE_WINDOW_GROUP_FIRST] = WindowSpriteVisible(i);
    ShowWindowSprite(i, false);
  }
  int64_t pressed[3];
  const uint32_t clockBits[3] = {INPUT_DECIDE, INPUT_PAGE_UP, INPUT_PAGE_DOWN};
  // Starting from now, a key still held from before the screen opened does not repeat at once.
  std::fill(std::begin(pressed), std::end(pressed), TickCount64());
  // Neither a button nor -1 for none, so the first pass counts as a change and a button already
  // under the mouse sounds. Each redraw sets it again.
  int lastHovered = -2;
  if (CDIBSprite* dim = WindowSprite(kDim); dim && dim->CreateBox(1024, 600, 1, true, false)) {
    // A Direct3D page starts clear whatever the box is made as.
    if (dim->Bitmap()) dim->Bitmap()->Fill(0xFF000000u, 0);
    dim->SetHasAlpha(true);
    dim->SetPos(0, 0);
    // LogLumi is the brightness left to the game: 255 gives alpha 0 and no dimming, 100 gives 155,
    // 0 gives full black.
    dim->SetAlpha(255 - std::clamp(LogLumi, 0, 255));
    dim->Show(true);
  }
  // Drops the press that opened the screen, which would otherwise act on its first page.
  InputPressedMask = InputHeldMask = 0;

  bool result = false;
  bool jump = false, refused = false;
  auto draw = [&] {
    DrawBacklogPage(d, 0);
    lastHovered = -2;
  };
  while (!(MainForm && MainForm->Terminating)) {
    if (PollWaitFrame(false, true)) {
      // This exit skips the cleanup after the loop, so it has to clear the flag and give the menu
      // items back itself.
      BacklogOpen = 0;
      RestoreHistoryItems();
      return true;
    }
    // Set before the input is read, because the checks below take a button's visibility as the
    // sign that its action is possible.
    SetButton(kVoice, EntryAt(r, d).VoiceName[0] != 0);
    SetButton(kOldest, d < r.BacklogCount);
    SetButton(kOlder, d < r.BacklogCount);
    SetButton(kNewer, d > 1);
    SetButton(kNewest, d > 1);

    int hovered = -1;
    ShowWindowSprite(kGuide, false);
    for (int b = 1; b <= kButtonCount; ++b) {
      CDIBSprite* s = WindowSprite(kButtonFirst - 1 + b);
      if (!s || !s->Bitmap()) continue;
      if (s->HitTest(MouseX, MouseY)) {
        s->SetFrame(1);
        if (CDIBSprite* guide = WindowSprite(kGuide); guide && guide->Bitmap()) {
          guide->SetFrame(b - 1);
          guide->Show(WindowGuide != 0);
        }
        hovered = b;
      } else if (s->IsVisible()) {
        s->SetFrame(0);
      }
    }
    if (hovered != lastHovered) {
      if (hovered != -1) PlayButtonSound(hovered + 9, VolumeSe2);
      lastHovered = hovered;
    }
    PresentFrame();

    Move move = Move::None;
    Step step = Step::None;
    const int64_t now = TickCount64();
    bool repeating[3];
    for (int i = 0; i < 3; ++i) {
      // While a key is up its time moves along with the clock, so the difference is how long it
      // has been held. With KeyRepeat 2 it repeats after more than 500 ms, and from then on in
      // every pass. A negative KeyRepeat becomes a huge unsigned limit and means no repeat.
      if (!(InputHeldMask & clockBits[i])) pressed[i] = now;
      repeating[i] = static_cast<uint64_t>(now - pressed[i]) > static_cast<uint64_t>(int64_t{KeyRepeat} * 250);
    }
    if (repeating[1]) step = Step::Older;
    if (repeating[2]) step = Step::Newer;
    // Down and up are turned into the page keys here, so the code below has one pair to handle.
    if (InputPressedMask & INPUT_DOWN) {
      ClearInputBits(0, true);
      SetInputBits(INPUT_PAGE_DOWN, true);
      InputPressedMask |= INPUT_PAGE_DOWN;
    } else if (InputPressedMask & INPUT_UP) {
      ClearInputBits(0, true);
      SetInputBits(INPUT_PAGE_UP, true);
      InputPressedMask |= INPUT_PAGE_UP;
    }
    auto take = [](uint32_t bit) {
      if (!(InputPressedMask & bit)) return false;
      // Clears the whole mask, not just the bit asked for, so one pass acts on one press. A
      // page-down that closes the screen at d == 1, for example, is gone when the page keys are
      // tested again below.
      InputPressedMask = 0;
      return true;
    };
    auto leave = [&] {
      // With LogExit the game goes on from the page being shown, without it from the newest
      // message.
      if (LogExit)
        jump = true;
      else
        step = Step::Close;
    };
    if (take(INPUT_CANCEL)) {
      leave();
    } else if (take(INPUT_DECIDE)) {
      CDIBSprite* s = hovered > 0 ? WindowSprite(kButtonFirst - 1 + hovered) : nullptr;
      if (s && s->IsVisible()) switch (hovered) {
          case kVoice: move = Move::Voice; break;
          case kJump: jump = true; break;
          case kOlder:
            if (LogIcon) step = Step::Older;
            else move = Move::OlderMessage;
            break;
          case kNewer:
            if (LogIcon) step = Step::Newer;
            else move = Move::NewerMessage;
            break;
          case kOldest: move = Move::Oldest; break;
          case kNewest: move = Move::Newest; break;
          case kClose: leave(); break;
        }
    } else if (InputHeldMask & INPUT_DECIDE) {
      if (repeating[0] && hovered == kOlder) step = Step::Older;
      if (repeating[0] && hovered == kNewer) step = Step::Newer;
    } else if ((InputPressedMask & INPUT_HOME) && WindowSpriteVisible(kButtonFirst + kVoice - 1)) {
      InputPressedMask = 0;
      move = Move::Voice;
    } else if (d == 1 && take(INPUT_PAGE_DOWN)) {
      step = Step::Close;
    } else if (take(INPUT_END)) {
      jump = true;
    }
    // Stops a held key or button at either end of the list. The page presses below come after this
    // check and are kept in range by the switches.
    if (step == Step::Older && !WindowSpriteVisible(kButtonFirst + kOlder - 1)) step = Step::None;
    if (step == Step::Newer && !WindowSpriteVisible(kButtonFirst + kNewer - 1)) step = Step::None;
    if (take(INPUT_PAGE_UP)) {
      if (LogWheel) step = Step::Older;
      else move = Move::OlderMessage;
    } else if (take(INPUT_PAGE_DOWN)) {
      if (LogWheel) step = Step::Newer;
      else move = Move::NewerMessage;
    }

    switch (move) {
      case Move::None: break;
      case Move::Oldest: d = r.BacklogCount; draw(); break;
      case Move::Newest: d = 1; draw(); break;
      case Move::Voice: ReplayBacklogVoice(d, 0); break;
      case Move::OlderMessage:
        if (d < r.BacklogCount) ++d, draw();
        break;
      case Move::NewerMessage:
        if (d > 1) --d, draw();
        break;
    }
    switch (step) {
      case Step::None: break;
      case Step::Older: d = std::min(d + 1, int32_t{r.BacklogCount}); draw(); break;
      case Step::Newer:
        if (d > 1) --d, draw();
        break;
      // Closing is a jump back to the newest message, which starts over from its beginning.
      case Step::Close: d = 1; jump = true; break;
    }
    // Tested after the move and the step, so that `d` is the page finally chosen.
    if (jump) {
      result = JumpBackInBacklog(d, groupVisible, *before);
      refused = !result;
      break;
    }
  }

  ReleaseWindowSprite(kDim);
  BacklogOpen = 0;
  RestoreHistoryItems();
  ReleaseRange(kScreenFirst, kScreenLast);
  // Requests made while the screen was open are dropped and not carried out after it.
  LastChoiceLoadRequest = QuickSaveRequest = QuickLoadRequest = 0;
  for (int slot = 0; slot < SLOT_COUNT; ++slot)
    if (CDIBSprite* s = WindowSprite(SlotToObject(slot))) {
      s->SetBrightness(r.SlotBrightness[slot]);
      s->SetAlpha(r.SlotAlpha[slot]);
    }
  // The press that chose the way out is used up: still held, it would start a
  // window drag in the wait, whose release counts as a click.
  ClearInputBits(INPUT_DECIDE, false);
  if (DebugBackgroundOff) ShowWindowSprite(0, false);
  if (refused) {
    // The wait goes on as it was: its choices, plate, voice and cursor stay.
    for (int i = SPRITE_CHOICE_FIRST; i <= SPRITE_CHOICE_LAST; ++i)
      ShowWindowSprite(i, choiceVisible[i - SPRITE_CHOICE_FIRST]);
    // The dim layer took over the cursor's sprite and has been released, so the cursor has to be
    // made again.
    if (hadCursor) UpdateReturnCursor();
    return false;
  }
  FastForward = 0;
  // From here on the wait is given up: the voices belong to the message left behind, and the face
  // is taken from the voice name now in the record.
  for (int i = CHANNEL_VOICE; i < CHANNEL_VOICE + VOICE_CHANNEL_COUNT; ++i)
    if (Channels[i]) Channels[i]->Release();
  DrawNamePlate(0, TEXT_WHITE);
  ShowSpeakerFace(r.VoiceName);
  ReleaseWindowSprite(48);
  ReleaseWindowSprite(49);
  return result;
}

// Returns the game to the entry at distance `d`. All checks come first, so a refusal can still
// restore `before`; past them the record is rewritten and there is no way back.
bool CScript::JumpBackInBacklog(int32_t d, const bool* groupVisible, const tagSAVE_DATA& before) {
  tagSAVE_DATA& r = *Record;
  tagBACKLOG_ENTRY& e = EntryAt(r, d);
  // A message whose script is missing or does not load is not jumped to:
  // nothing changes.
  char path[sizeof e.ScriptName + 16];
  char name[sizeof e.ScriptName + 1] = {};
  std::memcpy(name, e.ScriptName, sizeof e.ScriptName);
  std::snprintf(path, sizeof path, "scr\\%s.scr", name);
  // The name is checked before it is used to reach a file.
  if (!NameStaysInFolder(name) || !DataFileExists(path, false) || !ScriptLoads(path)) {
    // Undoes what paging wrote into the record. Pictures and sounds are loaded again only under
    // the settings that let paging change them.
    r = before;
    if (LogCg) {
      for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) ReloadSlotSprite(slot, true);
      if (Display) Display->SetScroll(r.ScreenPan);
    }
    if (LogBgm) RestartRecordSounds();
    for (int i = SPRITE_WINDOW_GROUP_FIRST; i <= SPRITE_WINDOW_GROUP_LAST; ++i)
      ShowWindowSprite(i, groupVisible[i - SPRITE_WINDOW_GROUP_FIRST]);
    return false;
  }

  // Has to be set before the draw below, which would replay the voice otherwise.
  BacklogVoiceKept = 1;
  // Has to come before the head moves, since `d` is counted from the old head.
  DrawBacklogPage(d, 1);
  r.BacklogWrapped = 0;
  // The chosen message and those after it leave the backlog, as it is recorded anew when it runs.
  // With head 5, count 5 and d 2, both become 3, and entry 3 is the next to be written.
  r.BacklogHead = (r.BacklogHead - d) & (BACKLOG_SIZE - 1);
  r.BacklogCount = r.BacklogCount - d;
  // `e` is now the head entry.
  CopyWholeCharacters(r.VoiceName, sizeof r.VoiceName, e.VoiceName, sizeof e.VoiceName);
  CopyWholeCharacters(r.BgmName, sizeof r.BgmName, e.BgmName, sizeof e.BgmName);
  CopyWholeCharacters(r.SeName, sizeof r.SeName, e.SeName, sizeof e.SeName);
  std::memcpy(r.Vars, e.Vars, sizeof r.Vars);
  // The draw above copied only a few flags; this takes the rest.
  std::memcpy(r.Flags, e.Flags, sizeof r.Flags);
  for (int slot = 0; slot < SLOT_COUNT; ++slot)
    CopyWholeCharacters(r.SlotName[slot], sizeof r.SlotName[slot], e.SlotName[slot], sizeof e.SlotName[slot]);
  CopySlotBlock(r, e);
  r.ScreenPan = e.ScreenPan;
  if (Display) Display->SetScroll(r.ScreenPan);

  int32_t windowX;
  std::memcpy(&windowX, &r.MessageWindowDef.Geometry[0], sizeof windowX);
  // The window's x position tells which window the message used. The flag is 1 only while
  // SelectWindowGeometry reads it and ends as 0 either way.
  if (windowX == e.WindowX) {
    r.Flags[FLAG_NOVEL_MODE] = 0;
    SelectWindowGeometry();
  } else {
    r.Flags[FLAG_NOVEL_MODE] = 1;
    SelectWindowGeometry();
    r.Flags[FLAG_NOVEL_MODE] = 0;
  }
  DrawWindowFrame();

  CopyWholeCharacters(r.ScriptName, sizeof r.ScriptName, e.ScriptName, sizeof e.ScriptName);
  // The place in the script is looked up from the entry's ReadId, and only once the script is
  // loaded.
  if (LoadScript(path, &r, TopScript)) SeekScript(ReadList.PositionOf(ScriptPath, e.ReadId));
  if (r.BacklogCount == 0) ReleaseWindowSprite(kBacklogIcon);
  SetTextSize(1, r.Flags[FLAG_TEXT_SIZE] + 1);

  // A finished entry starts a fresh page. An unfinished one continues the page before it, so that
  // text, now at distance 1 from the moved head, is put back first.
  NewPage = e.Complete;
  if (PageText) {
    PageText[0] = 0;
    if (!NewPage && r.BacklogCount > 0) {
      char cell[sizeof e.PageText + 1] = {};
      std::memcpy(cell, EntryAt(r, 1).PageText, sizeof e.PageText);
      AppendText(PageText, PAGE_TEXT_SIZE, cell);
    }
  }
  // Needs the page text settled above.
  RedrawTextSurface(false);

  for (int i = SPRITE_WINDOW_GROUP_FIRST; i <= SPRITE_WINDOW_GROUP_LAST; ++i)
    ShowWindowSprite(i, groupVisible[i - SPRITE_WINDOW_GROUP_FIRST] || i == SPRITE_WINDOW || i == SPRITE_FACE);
  ShowAffectionMeter(1);
  ReapplyEffects();
  // Repeated at the end, as the reloads above may have brought sprite 0 back.
  if (DebugBackgroundOff) ShowWindowSprite(0, false);
  return true;
}
