// Voices: the voice commands that make a message a voiced one, their playback
// on the ten voice channels at each character's level, and the speaker pan.
#include <algorithm>
#include <cstring>

#include "files/read_list.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/sjis.h"
#include "script/command_table.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/sound_commands.h"
#include "script/sound_state.h"
#include "settings/chara_voice.h"
#include "settings/settings.h"
#include "sound/ds.h"

// Turns a voice statement into recorded state, a speaker pan and sound. CmdVoice stores the list
// and its read id in Record, aims the display's scroll, then hands the list to PlayVoice, which
// has StartVoices load the channels and then starts them. PanFrames links the pan commands:
// CmdSetPan stores it and later CmdVoice calls divide the distance by it. CmdPanWait runs frames
// until the scroll rests, and CmdCalcPan moves the scroll into the slot positions.
int32_t PanFrames = 0;

// Stops at the source's terminator or after sourceSize bytes, so a full cell or one piece of a
// longer list can be copied as it is. The result is cut to size - 1 bytes and terminated: "abcdef"
// into 4 bytes gives "abc".
void CopyCell(char* cell, size_t size, const char* source, size_t sourceSize) {
  if (size == 0) return;
  size_t n = std::min(strnlen(source, sourceSize), size - 1);
  std::memcpy(cell, source, n);
  cell[n] = 0;
}

namespace {
constexpr int kFaceSprite = 33;
constexpr int kDefaultPanFrames = 20;
// The longest voice list a statement may give.
constexpr size_t kVoiceListMax = 62;

// The sprite of a layer slot: background, centre (front or behind), left,
// right, front layer, three back layers.
int SlotSprite(const tagSAVE_DATA& r, int slot) {
  static constexpr int kSprites[SLOT_COUNT] = {0, 16, 12, 14, 18, 2, 4, 6};
  if (slot == 1 && r.Flags[FLAG_SP1_MODE]) return 10;
  return kSprites[slot];
}

int32_t ClampPan(int32_t x) { return std::clamp<int32_t>(x, INT16_MIN, INT16_MAX); }

// Scroll target toward the speaker: minus the x of the first of the centre,
// left and right characters whose picture begins as the voice name does.
int32_t SpeakerPanTarget(const tagSAVE_DATA& r) {
  char voice[sizeof r.VoiceName];
  CopyCell(voice, sizeof voice, r.VoiceName, sizeof r.VoiceName);
  for (int slot = 1; slot <= 3; ++slot) {
    char name[sizeof r.SlotName[0]];
    CopyCell(name, sizeof name, r.SlotName[slot], sizeof r.SlotName[slot]);
    if (!name[0] || !SameVoicePrefix(name, voice)) continue;
    CDIBSprite* sprite = Sprites[SlotSprite(r, slot)];
    // A speaker at x 200 gives -200, the scroll that brings the picture to 0. With no sprite
    // object the recorded x stands in.
    return ClampPan(-(sprite ? sprite->X() : r.SlotX[slot]));
  }
  return 0;
}
}  // namespace

int32_t CScript::VoiceReadIdAt(int32_t position, bool& limitShown) {
  if (Record && Record->Flags[FLAG_READ_MARKS_OFF]) return 0;
  const char* limit = nullptr;
  int32_t id = ReadList.VoiceReadId(ScriptPath, position, limitShown, &limit);
  if (limit) ScriptError(limit);
  return id;
}

int CScript::CmdVoice(const CommandArgs& args) {
  // Taken before SkipWord moves on: the read id belongs to the place where the statement begins.
  const int32_t statement = Position;
  SkipWord();
  const bool records = args.n[0] != 0;
  const bool pans = args.n[2] != 0;
  const bool panValue = args.n[3] != 0;
  tagSAVE_DATA* r = Record;
  if (records) r->ReadId = VoiceReadIdAt(statement, VoiceLimitShown);

  char list[PARAMETER_SIZE];
  ReadParameter(list);
  if (std::strlen(list) > kVoiceListMax) {
    ScriptError(SJ("音声ファイル名の長さは６３文字までです。"));
    r->VoiceName[0] = 0;
    list[0] = 0;
  } else if (records) {
    SetCell(r->VoiceName, sizeof r->VoiceName, list);
  }

  // A message without a voice brings back the sound a voiced one silenced.
  CDSB* seX = Channels[CHANNEL_SE_X];
  if (!list[0] && VolumeSexOff && VolumeSeXOn && seX && seX->FadeStep() == 0) seX->StartFade(VolumeSeX, 0, 3);

  if (records) {
    if (!ReadList.IsRead(ScriptPath, r->ReadId, false)) {
      if (SkipUnread && AutoMode) SetAutoMode(false);
      if (Skip2Unread && SkipMode) SetSkipMode(false);
      if (FastForward && SelectUnread && DebugSkipToLine == 0) RebuildSceneFromState();
    }
    RecordBacklogEntry(0, "", 0);
  }

  ShowSpeakerFace(list);

  if (Display) {
    if (FastForward) {
      Display->SetScroll(panValue ? ClampPan(EvaluateExpression(list)) : 0);
    } else if (pans && DisplayVoicePan) {
      int32_t target = 0;
      if (panValue)
        target = ClampPan(EvaluateExpression(list));
      else if (!std::strpbrk(list, "+ "))
        target = SpeakerPanTarget(*r);
      // Zero would break the division below; the 20 put in its place stays for later statements.
      if (PanFrames <= 0) PanFrames = kDefaultPanFrames;
      // From 0 to -200 in 20 frames the step is -10. The 64-bit subtraction keeps distant values
      // from overflowing.
      const int64_t step = (int64_t{target} - Display->Scroll()) / PanFrames;
      Display->SetScrollTarget(target);
      Display->SetScrollStep(static_cast<int32_t>(step));
    }
    // The record takes the target, not the scroll of this moment, so a pan still under way is kept
    // by its end.
    r->ScreenPan = static_cast<int16_t>(ClampPan(Display->ScrollTarget()));
  }
  // The name comes after the voice (msg2): the old plate goes.
  DrawNamePlate(0, 0);

  if (FastForward || BacklogVoiceKept) return 1;
  // With VoiceNext set, an empty list goes to PlayVoice, which returns on it: the voices now
  // playing are not faded out.
  if (list[0] || VoiceNext) {
    PlayVoice(0, 0, 0, list);
  } else {
    for (int i = CHANNEL_VOICE; i < CHANNEL_VOICE + VOICE_CHANNEL_COUNT; ++i)
      if (Channels[i]) Channels[i]->StartFadeOut(VolumeVoice, -20);
  }
  return 1;
}

int CScript::CmdVoSel(const CommandArgs&) {
  const int32_t statement = Position;
  SkipWord();
  Record->ReadId = VoiceReadIdAt(statement, VoiceSelectLimitShown);
  char count[PARAMETER_SIZE];
  ReadParameter(count);  // the voice index has counted it
  Record->VoiceName[0] = 0;
  if (Sprites[kFaceSprite]) Sprites[kFaceSprite]->Release();
  return 1;
}

// Returns 0 for a null or empty list alone. A missing file still gives 1; it ends skip mode
// instead.
int CheckVoiceFiles(const char* list) {
  if (!list || !list[0]) return 0;
  // A list with a blank or a '+' is no plain list of names: not tested.
  if (std::strchr(list, '+') || std::strchr(list, ' ')) return 1;
  if (!Script) return 1;
  for (const char* p = list; p;) {
    const char* colon = std::strchr(p, ':');
    const size_t length = colon ? static_cast<size_t>(colon - p) : std::strlen(p);
    char name[PARAMETER_SIZE + 2];
    // The cut at PARAMETER_SIZE leaves the buffer's last two bytes free for the "-2" that may be
    // appended.
    CopyCell(name, PARAMETER_SIZE, p, length);
    p = colon ? colon + 1 : nullptr;
    char path[SOUND_PATH_SIZE];
    if (UserName[0]) {
      SoundFilePath(path, name, "-2");
      if (Script->DataFileExists(path, true)) std::strcat(name, "-2");
    }
    SoundFilePath(path, name);
    if (!Script->DataFileExists(path, false)) Script->SetSkipMode(false);
  }
  return 1;
}

// Plays the given list or, when list is null, the name in a backlog entry or the record. The tests
// for skipping, volume and the backlog setting come before the channels are touched, so a refused
// call leaves earlier voices as they are.
void CScript::PlayVoice(int fromBacklog, int entry, int force, const char* list) {
  if (DebugVoiceCheck && !fromBacklog) {
    const char* checked = list ? list : Record ? Record->VoiceName : "";
    char voices[PARAMETER_SIZE] = "";
    CopyCell(voices, sizeof voices, checked, list ? sizeof voices : sizeof Record->VoiceName);
    if (!CheckVoiceFiles(voices)) return;
  }
  if ((InputHeldMask & INPUT_CTRL) || SkipMode || (AutoMode && SkipVoice)) return;
  if (VolumeVoice <= 0 || !VolumeVoOn) return;
  if (fromBacklog && !LogVoice && !force) return;
  char voices[PARAMETER_SIZE] = "";
  if (list) {
    CopyCell(voices, sizeof voices, list, sizeof voices);
  } else if (Record) {
    // The mask wraps entry into the ring, which needs BACKLOG_SIZE to be a power of two.
    const char* saved = fromBacklog ? Record->Backlog[entry & (BACKLOG_SIZE - 1)].VoiceName : Record->VoiceName;
    CopyCell(voices, sizeof voices, saved, sizeof Record->VoiceName);
  }
  if (!voices[0]) return;
  int count = 0;
  StartVoices(voices, count);
  // Started after the whole list is loaded, so the voices of "a:b" begin together.
  for (int i = 0; i < count; ++i)
    if (Channels[CHANNEL_VOICE + i]) Channels[CHANNEL_VOICE + i]->Play(false);
}

// Splits at ':' and gives channels in order to the voices that have a level and a file. The others
// are left out without using a channel: in "a:b:c" with b silent, c takes the second one.
void CScript::StartVoices(const char* list, int& count) {
  count = 0;
  for (const char* p = list; p && count < VOICE_CHANNEL_COUNT;) {
    const char* colon = std::strchr(p, ':');
    const size_t length = colon ? static_cast<size_t>(colon - p) : std::strlen(p);
    char name[PARAMETER_SIZE + 2];
    CopyCell(name, PARAMETER_SIZE, p, length);
    p = colon ? colon + 1 : nullptr;

    int32_t level = CharaVoiceLevel(name);
    // Volume 128 with level 128 gives 64. A product under 256 becomes 0, and the voice is then
    // left out.
    if (level) level = std::clamp(VolumeVoice, 0, 255) * level >> 8;
    char path[SOUND_PATH_SIZE];
    if (level) {
      // The player's given name has its own recordings of some lines.
      if (UserName[0]) {
        SoundFilePath(path, name, "-2");
        if (DataFileExists(path, true)) std::strcat(name, "-2");
      }
      SoundFilePath(path, name);
      if (!DataFileExists(path, true)) level = 0;
    }
    if (!level) continue;
    if (CDSB* ch = Channels[CHANNEL_VOICE + count]) {
      ch->Load(path);
      ch->SetVolume(level, true);
    }
    ++count;
  }
}

int CScript::CmdSetPan(const CommandArgs&) {
  SkipWord();
  PanFrames = ReadNumber();
  return 1;
}

int CScript::CmdPanWait(const CommandArgs&) {
  SkipWord();
  if (FastForward || !Display) return 1;
  while (Display->ScrollStep() != 0) {
    if (!PumpFrame()) return 0;
    if (EffectCancelTest()) break;
    if (!PresentFrame(1)) return 0;
  }
  Display->SetScroll(Display->ScrollTarget());
  return 1;
}

// Shifts the pictures by the current scroll and then zeroes it, so the view stays as it was. At
// scroll -200 a character at 300 moves to 100 and a background at 0 to -66.
int CScript::CmdCalcPan(const CommandArgs&) {
  SkipWord();
  tagSAVE_DATA* r = Record;
  const int32_t s = Display ? Display->Scroll() : 0;
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    // Characters move with the scroll, the other layers at a third of it.
    const int64_t moved = int64_t{r->SlotX[slot]} + (slot >= 1 && slot <= 3 ? s : s / 3);
    const int32_t x = static_cast<int32_t>(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX));
    CDIBSprite* sprite = Sprites[SlotSprite(*r, slot)];
    if (sprite && sprite->IsReady()) sprite->SetPos(x, sprite->Y());
    r->SlotX[slot] = x;
  }
  if (Display) Display->SetScroll(0);
  r->ScreenPan = 0;
  return 1;
}
