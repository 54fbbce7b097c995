// The click wait that ends a message (ret, ret_noskip, key), the return cursor,
// and hiding and restoring the message-window group.
#include <cstring>

#include "files/read_list.h"
#include "graphics/dib.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "script/command_table.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/message.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/window_sprites.h"
#include "settings/host.h"
#include "settings/settings.h"
#include "sound/ds.h"

// Holds the script at the end of a message until a click, a key, skip mode, automatic play or the
// end of a voice lets it go on. WaitClick runs the frame loop and closes the message in the
// record; UpdateReturnCursor picks the cursor picture for the current mode, and PlaceReturnCursor
// shows it once the text is drawn. This flag links them: UpdateReturnCursor sets it while a voice
// plays that shall end the wait, and the loop clears it when the voice is over.
// SaveRestoreWindowObjects hides the window group and restores it from remembered visibility.
uint8_t VoiceAdvance = 0;

namespace {
constexpr int kCursorFrameTime = 6;
constexpr int kGroupSize = SPRITE_WINDOW_GROUP_LAST - SPRITE_WINDOW_GROUP_FIRST + 1;
// Filled by mode 3 of SaveRestoreWindowObjects and read back by mode 1.
uint8_t g_groupVisible[kGroupSize] = {};

// Ends a running scroll at its target, for waits that are left before the scroll has finished.
void JumpScrollToTarget() {
  if (Display) Display->SetScroll(Display->ScrollTarget());
}

// The return cursor's fixed place, at the right end of the window.
void FixedCursorPlace(const tagWINDOW_DEF& w, int32_t& x, int32_t& y) {
  x = GeometrySum(w.Geometry[0], w.Geometry[0] == 172 ? 941 : 961);
  y = GeometrySum(w.Geometry[1], 137);
}

CDIBSprite* LoadReturnCursor(const tagWINDOW_DEF& w, const char* name) {
  int32_t x, y;
  FixedCursorPlace(w, x, y);
  if (!LoadWindowPicture(SPRITE_RETURN_CURSOR, name, ".psd", x, y)) return nullptr;
  return WindowSprite(SPRITE_RETURN_CURSOR);
}

// The waiting cursor, put away until the wait shows it.
void ResetReturnCursor(const tagWINDOW_DEF& w) {
  if (CDIBSprite* s = LoadReturnCursor(w, "_Ret")) {
    s->SetFrameTime(kCursorFrameTime);
    s->Show(false);
  }
}
}  // namespace

bool GameActive() { return !MainForm || MainForm->IsActiveWindow() || SystemNoActive; }

// With countFading false a channel that is fading out counts as silent, so UpdateReturnCursor does
// not tie the wait to a voice already on its way out.
bool AnyVoicePlaying(bool countFading) {
  for (int i = CHANNEL_VOICE; i < CHANNEL_VOICE + VOICE_CHANNEL_COUNT; ++i)
    if (Channels[i] && Channels[i]->IsPlaying() && (countFading || Channels[i]->FadeStep() == 0)) return true;
  return false;
}

int CScript::CmdWaitClick(const CommandArgs& args) {
  SkipWord();
  // The word is stepped over first, so the script goes on behind it, with no wait and no change to
  // the record.
  if (AutoReturn) return 1;
  return WaitClick(args.n[0], args.n[1]);
}

// The loop's code decides the ending: 1 and 3 leave without touching page or record, while 2 or a
// break for time, voice or Ctrl goes on to the voice fade and the clean-up at the end. In fast
// forward the loop is left out, but the clean-up still runs.
int CScript::WaitClick(int skipAllowed, int endsPage) {
  if (!Record) return 1;
  ReturnBeforeJumpRequest = 0;
  BacklogVoiceKept = 0;
  ReadList.IsRead(ScriptPath, Record->ReadId, true);
  if (FastForward && (InputPressedMask & (INPUT_DECIDE | INPUT_CANCEL))) {
    ClearInputBits(0, true);
    RebuildSceneFromState();
  }
  if (FastForward) {
    if (!skipAllowed && DebugSkipToLine == 0) {
      RebuildSceneFromState();
    } else if (DebugSkipToLine > 0 && DebugSkipToLine <= Line) {
      DebugSkipToLine = 0;
      Host.SkipTargetReached();
      RebuildSceneFromState();
    }
  } else if (!skipAllowed) {
    SetAutoMode(false);
    SetSkipMode(false);
  }
  RecordBacklogEntry(0, "", 1);

  int code = 0;
  // Read again, because rebuilding the scene above may have ended fast forward; then this same
  // statement has to wait.
  if (!FastForward) {
    UpdateSlotMenuItems(1);
    LoadIconBar();
    UpdateReturnCursor();

    // In milliseconds: SkipWaitPre 2 gives 3000, SkipWait 100 gives 1900 and Skip2Wait 50 gives
    // 200. They are widened before multiplying so that large settings cannot overflow.
    const int64_t preTimeout = int64_t{SkipWaitPre} * 1000 + 1000;
    const int64_t postTimeout = int64_t{19} * SkipWait;
    const int64_t skipDelay = int64_t{4} * Skip2Wait;
    WaitingForInput = 1;
    ++InputWaits;
    bool first = true;
    const int64_t start = TickCount64();
    int64_t lastVoice = start;
    // A second into the wait the page has settled (its sound started, its music
    // decoded): what the scenes before it freed can go back to the system.
    bool memoryReturned = false;
    const tagWINDOW_DEF& w = Record->ActiveWindow;
    for (;;) {
      if (PollWaitFrame(false, true)) {
        WaitingForInput = 0;
        return 1;
      }
      if (!memoryReturned && TickCount64() - start >= 1000) {
        ReturnFreeMemory();
        memoryReturned = true;
      }
      if (!GameActive()) {
        SleepMs(100);
        // One of the game's own windows in front (the keyboard help, the flag
        // viewer) holds the wait as a box does: the mark stays where it is.
        if (MainForm && MainForm->ApplicationActive()) continue;
        VoiceAdvance = 0;
        ResetReturnCursor(w);
        continue;
      }
      if (MessageWindowShown && skipAllowed && (InputHeldMask & INPUT_CTRL)) {
        JumpScrollToTarget();
        break;
      }
      if (!MessageWindowShown) {
        SetAutoMode(false);
        SetSkipMode(false);
        VoiceAdvance = 0;
        ResetReturnCursor(w);
      }
      if (!AnyVoicePlaying())
        if (CDIBSprite* cursor = WindowSprite(SPRITE_RETURN_CURSOR)) cursor->StopAnimation(false);
      // In automatic play the time limits below decide instead.
      if (VoiceAdvance && !AutoMode && !AnyVoicePlaying()) {
        VoiceAdvance = 0;
        break;
      }
      const int64_t now = TickCount64();
      // A click ends skip and automatic play; the cursor then shows the plain
      // wait whether or not clicks may cut effects short.
      if (SkipMode) {
        if (CheckClickCancel() || !SkipMode) UpdateReturnCursor();
        if (now >= start + skipDelay && GameActive()) {
          JumpScrollToTarget();
          break;
        }
      }
      if (AutoMode && skipAllowed) {
        if (CheckClickCancel()) {
          UpdateReturnCursor();
          first = true;
        } else if (!AutoMode) {
          UpdateReturnCursor();
        }
        // A limit for the whole wait that does not spare a running voice; values of 5 and above
        // switch it off.
        if (SkipWaitPre < 5 && now > start + preTimeout && GameActive()) break;
        // Pushed forward while a voice plays, so the second limit counts from its end: a voice
        // ending at 4000 ms with SkipWait 100 lets the page go after 5900. With SkipVoice it
        // counts from the start of the wait.
        if (!SkipVoice && AnyVoicePlaying()) lastVoice = now;
        if (now > lastVoice + postTimeout && GameActive()) break;
      }
      code = PollWindowInput(0);
      if (code == 1) {
        UpdateSlotMenuItems(0);
        WaitingForInput = 0;
        return 1;
      }
      if (code == 2) {
        // Uses the click up, so that it does not also end the next wait.
        ClearInputBits(0, true);
        break;
      }
      if (code == 3) break;
      PresentFrame(1);
      // The first frame and code 4 hold the cursor back for one pass. Placing it after
      // PresentFrame lets it use the text's end position.
      if (first || code == 4)
        first = false;
      else if (code != 5 && MessageWindowShown && !WindowSpriteVisible(SPRITE_RETURN_CURSOR))
        PlaceReturnCursor();
      if (!endsPage && NovelNovelPage) {
        // A key wait inside a novel page ends as if it had been clicked.
        code = 2;
        break;
      }
    }

    UpdateSlotMenuItems(0);
    WaitingForInput = 0;
    // VoiceNext lets a voice run on into the next message; otherwise it fades here.
    if (!VoiceNext && code != 3)
      for (int i = CHANNEL_VOICE; i < CHANNEL_VOICE + VOICE_CHANNEL_COUNT; ++i)
        if (Channels[i]) Channels[i]->StartFadeOut(VolumeVoice, -20);
    if (AutoMode || SkipMode)
      UpdateReturnCursor();
    else
      ShowWindowSprite(SPRITE_RETURN_CURSOR, false);
    ShowAffectionMeter(1);
    if (code != 3) PresentFrame(1);
  }
  // Leaves ahead of the clean-up, so the record still describes this message and its page stays
  // open.
  if (code == 3) return 1;

  // One-shot sounds and the voice do not outlive the message in the record.
  if (Record->SeLoop == 0) Record->SeName[0] = 0;
  if (Record->SeBgmLoop == 0) Record->SeBgmName[0] = 0;
  Record->VoiceName[0] = 0;
  if (endsPage) {
    NewPage = 1;
    if (PageText) PageText[0] = 0;
  }
  return 1;
}

void CScript::UpdateReturnCursor() {
  // Cleared before any return, so a flag from an earlier mode cannot end the wait; it is set again
  // below only while a voice plays.
  VoiceAdvance = 0;
  if (!Record) return;
  const tagWINDOW_DEF& w = Record->ActiveWindow;
  if (AutoMode || SkipMode) {
    if (!WindowSpriteVisible(SPRITE_RETURN_CURSOR)) LoadReturnCursor(w, AutoMode ? "_RetAuto" : "_RetSkip");
    return;
  }
  if (VoiceAutoClick) {
    if (AnyVoicePlaying(false)) {
      VoiceAdvance = 1;
      LoadReturnCursor(w, "_RetAuto");
    } else if (CDIBSprite* s = LoadReturnCursor(w, "_Ret")) {
      s->SetFrameTime(kCursorFrameTime);
    }
    return;
  }
  if (CDIBSprite* s = LoadReturnCursor(w, "_Ret")) {
    s->SetFrameTime(kCursorFrameTime);
    s->StopAnimation(true);
    // Stays hidden until the wait loop finds it so and calls PlaceReturnCursor.
    s->Show(false);
  }
}

void CScript::PlaceReturnCursor() {
  CDIBSprite* cursor = WindowSprite(SPRITE_RETURN_CURSOR);
  CDIBSprite* text = WindowSprite(SPRITE_TEXT);
  if (!cursor || !Record) return;
  const tagWINDOW_DEF& w = Record->ActiveWindow;
  // After the text: its end lies in the text surface, which starts at (0, G1).
  const bool afterText = MessageRetPosi == 0 || (MessageRetPosi == 1 && Record->Flags[FLAG_NOVEL_MODE]);
  if (afterText && text) {
    cursor->SetPos(text->TextEndX(), GeometrySum(w.Geometry[1], text->TextEndY()));
  } else if (MessageRetPosi == 1) {
    int32_t x, y;
    FixedCursorPlace(w, x, y);
    cursor->SetPos(x, y);
  }
  cursor->Show(true);
}

// Mode 3 hides the group and mode 1 brings back what was visible; other modes do nothing. Two
// hides in a row would record the group as hidden, so a restore belongs between them.
void CScript::SaveRestoreWindowObjects(int mode) {
  if (mode == 3) {
    for (int i = 0; i < kGroupSize; ++i) {
      g_groupVisible[i] = WindowSpriteVisible(SPRITE_WINDOW_GROUP_FIRST + i) ? 1 : 0;
      ShowWindowSprite(SPRITE_WINDOW_GROUP_FIRST + i, false);
    }
    MessageWindowShown = 0;
  } else if (mode == 1) {
    for (int i = 0; i < kGroupSize; ++i) ShowWindowSprite(SPRITE_WINDOW_GROUP_FIRST + i, g_groupVisible[i] != 0);
    MessageWindowShown = 1;
  }
}

void CScript::MoveMessageWindow(int, int) {}
