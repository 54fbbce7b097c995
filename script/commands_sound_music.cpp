// Music, effects, the sound waits and the music's loop points; restarting a
// channel from a saved name.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/ascii_case.h"
#include "platform/sjis.h"
#include "script/command_table.h"
#include "script/input_words.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/sound_commands.h"
#include "script/sound_state.h"
#include "settings/settings.h"
#include "sound/ds.h"

// Runs the script's music and effect commands: they note names and loop flags in the save record
// and drive the shared Channels. Music adds a state of its own, BgmLoopActive and BgmLoopPosition.
// LookupBgmLoop arms it from the table that CmdBgmLoopSet fills, the music then plays once, and
// ReplayMusicFromLoopPoint starts it again at the stored position. A table row has to be set
// before its music starts, since the position is looked up only then. RestartSoundChannel takes
// the same road when it brings back music from a saved name.
#define KALENO_NO_LOOP {}, {}, {}, {}
tagBGM_LOOP BgmLoopTable[BGM_LOOP_COUNT] = {KALENO_NO_LOOP, KALENO_NO_LOOP, KALENO_NO_LOOP, KALENO_NO_LOOP,
                                            KALENO_NO_LOOP, {"NULL", 0}};
#undef KALENO_NO_LOOP
uint8_t BgmLoopActive = 0;
uint32_t BgmLoopPosition = 0;

// With use 0 this disarms the loop point, so each music command that does not ask for the table
// also stops the pump from replaying the earlier music.
void LookupBgmLoop(int use, const char* name) {
  BgmLoopActive = use ? 1 : 0;
  BgmLoopPosition = 0;
  if (!use) return;
  if (!name || !name[0]) {
    BgmLoopActive = 0;
    return;
  }
  // Unknown music stays armed and comes back from its beginning.
  for (const tagBGM_LOOP& r : BgmLoopTable) {
    // The row named NULL ends the search. Rows not yet set have an empty name, which matches
    // nothing because an empty request has already returned above.
    if (std::strcmp(r.Name, "NULL") == 0) return;
    if (EqualIgnoringAsciiCase(r.Name, name)) {
      BgmLoopPosition = r.Position;
      return;
    }
  }
}

// Called by the frame pump each pass.
void CScript::ReplayMusicFromLoopPoint() {
  CDSB* bgm = Channels[CHANNEL_BGM];
  // A switched-off BGM stays armed: once VolumeBgmOn is set again, the next pass starts it at the
  // loop point. Play gets false so that the end of the music is seen here each time.
  if (!BgmLoopActive || !VolumeBgmOn || !bgm || bgm->IsPlaying()) return;
  bgm->SetPosition(BgmLoopPosition);
  bgm->Play(false);
}

bool AnyVoiceChannelPlays() {
  for (int i = CHANNEL_VOICE; i < CHANNEL_VOICE + VOICE_CHANNEL_COUNT; ++i)
    if (Channels[i] && Channels[i]->IsPlaying()) return true;
  return false;
}

void SoundFilePath(char (&path)[SOUND_PATH_SIZE], const char* name, const char* suffix) {
  std::snprintf(path, sizeof path, "wav\\%s%s.wav", name, suffix);
}

namespace {
// A level setting as the channel takes it.
int32_t Level(int32_t setting) { return std::clamp(setting, 0, 255); }

// "LOOP" 1, "LOOP_NONE" 0, any other word -1.
int LoopOfMode(const char* mode) {
  if (std::strcmp(mode, "LOOP") == 0) return 1;
  if (std::strcmp(mode, "LOOP_NONE") == 0) return 0;
  return -1;
}

uint32_t ClampToU32(double v) {
  // Written as a negation so that NaN gives 0 too; converting NaN or a value outside the range to
  // an integer is undefined in C++.
  if (!(v > 0)) return 0;
  return v >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(v);
}

// A whole number as the run-time library reads one: blanks, a sign, digits;
// negative gives 0, too large the largest.
uint32_t ReadUnsigned(const char* text, int base) {
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '-') return 0;
  if (*text == '+') ++text;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(text, text + std::strlen(text), v, base);
  (void)end;
  // The 64-bit value catches numbers just past 32 bits: 4294967296 parses well and still gives
  // UINT32_MAX. Text without a leading digit gives 0, and "12ab" gives 12.
  if (ec == std::errc::result_out_of_range || v > UINT32_MAX) return UINT32_MAX;
  return ec == std::errc() ? static_cast<uint32_t>(v) : 0;
}
}  // namespace

// Bytes into 44.1 kHz 16-bit stereo music: seconds with a decimal point, else
// an expression counting whole seconds.
uint32_t CScript::MusicStartPosition(const char* start) {
  constexpr double kBytesPerSecond = STREAM_CHUNK;
  if (std::strchr(start, '.')) {
    const char* p = start;
    while (*p == ' ' || *p == '+') ++p;
    double seconds = 0;
    // from_chars takes no leading plus or blank, hence the skipping above. Text it cannot read
    // leaves seconds at 0, the beginning.
    std::from_chars(p, p + std::strlen(p), seconds);
    return ClampToU32(std::trunc(seconds * kBytesPerSecond));
  }
  int32_t seconds = EvaluateExpression(start);  // the error value is negative: the start
  // Multiplied as double, because a long start in bytes would overflow int32_t before the clamp
  // could act.
  return ClampToU32(static_cast<double>(seconds) * kBytesPerSecond);
}

int CScript::CmdMusic(const CommandArgs& args) {
  SkipWord();
  char name[PARAMETER_SIZE] = "", mode[PARAMETER_SIZE] = "", start[PARAMETER_SIZE] = "0";
  if (args.n[0] >= 1) ReadParameter(name);
  if (args.n[0] == 2) ReadParameter(mode);
  if (args.n[0] == 3) ReadParameter(start);
  // A mode fixed by the command's row wins over one read from the script.
  if (args.text[0]) SetCell(mode, sizeof mode, args.text[0]);
  LookupBgmLoop(args.n[1], name);
  MarkImageSeen(name);  // music rooms unlock through def_cg flags like galleries
  tagSAVE_DATA* r = Record;
  if (FastForward) {
    SetCell(r->BgmName, sizeof r->BgmName, name);
    return 1;
  }
  CDSB* ch = Channels[CHANNEL_BGM];
  // The stop and fade commands read no NAME and so arrive here; a music command given an empty
  // name does the same.
  if (!name[0]) {
    r->BgmName[0] = 0;
    if (ch && std::strcmp(mode, "FADE_OUT") == 0)
      ch->StartFadeOut(VolumeBgm, -2);
    else if (ch)
      ch->Release();
    return 1;
  }
  // Only looping music is kept in the record. Music played once leaves the name empty, so there is
  // nothing to bring back from it.
  SetCell(r->BgmName, sizeof r->BgmName, std::strcmp(mode, "LOOP") == 0 ? name : "");
  char path[SOUND_PATH_SIZE];
  SoundFilePath(path, name);
  if (!DataFileExists(path, false)) return 1;
  int loop = LoopOfMode(mode);
  // LoopOfMode knows only the two loop words, so FADE_OUT together with a name ends here as a bad
  // parameter.
  if (loop < 0) return ReportBadParameter(mode);
  // An armed loop point plays the music once; the frame pump plays it again.
  if (BgmLoopActive) loop = 0;
  const uint32_t position = MusicStartPosition(start);
  if (!ch) return 1;
  ch->LoadMusic(path);
  // One forced Update for each whole STREAM_CHUNK ahead of the start, as long as the channel is
  // still decoding: "2.5" gives at most two, "0.5" none. This has to come before SetPosition.
  for (uint32_t k = position / STREAM_CHUNK; k > 0 && ch->IsDecoding(); --k) ch->Update(true);
  ch->SetPosition(position);
  ch->SetVolume(VolumeBgm, true);
  // Switched-off music is still loaded and positioned, and keeps its loop setting for when it is
  // started.
  if (VolumeBgmOn)
    ch->Play(loop != 0);
  else
    ch->SetLoop(loop != 0);
  return 1;
}

int CScript::CmdBgmLoopSet(const CommandArgs&) {
  SkipWord();
  char index[PARAMETER_SIZE], name[PARAMETER_SIZE], position[PARAMETER_SIZE];
  ReadParameter(index);
  ReadParameter(name);
  ReadParameter(position);
  const int32_t i = EvaluateExpression(index);
  // Scripts count rows from 1. The highest index allowed writes row BGM_LOOP_COUNT - 2, so the
  // table's last row is never overwritten.
  if (i < 1 || i > BGM_LOOP_COUNT - 1) return ReportBadParameter(index);
  tagBGM_LOOP& r = BgmLoopTable[i - 1];
  SetCell(r.Name, sizeof r.Name, name);
  // The prefix is cut off before parsing because from_chars does not accept it in base 16: "0x1F"
  // is read as "1F" and gives 31.
  const bool hex = position[0] == '0' && (position[1] == 'x' || position[1] == 'X');
  r.Position = hex ? ReadUnsigned(position + 2, 16) : ReadUnsigned(position, 10);
  return 1;
}

int CScript::CmdEffect(const CommandArgs& args) {
  SkipWord();
  char name[PARAMETER_SIZE] = "", mode[PARAMETER_SIZE] = "";
  if (args.n[0] >= 1) ReadParameter(name);
  if (args.n[0] == 2) ReadParameter(mode);
  if (args.text[0]) SetCell(mode, sizeof mode, args.text[0]);
  ResolveDefine(name, sizeof name);
  const int c = args.n[1];
  tagSAVE_DATA* r = Record;
  const int32_t loopWord = std::strcmp(mode, "LOOP") == 0;
  // The record is written before the channel or the file is looked at, so fast-forward leaves the
  // same names and loop flags as normal play.
  switch (c) {
    case CHANNEL_SE:
      SetCell(r->SeName, sizeof r->SeName, name);
      r->SeLoop = loopWord;
      break;
    case CHANNEL_SE_BGM:
      SetCell(r->SeBgmName, sizeof r->SeBgmName, name);
      r->SeBgmLoop = loopWord;
      break;
    case CHANNEL_SE_X:
      SetCell(r->SeXName, sizeof r->SeXName, name);
      r->SeXLoop = loopWord;
      break;
    default:
      return 1;
  }
  CDSB* ch = Channels[c];
  if (!name[0]) {
    if (!ch) return 1;
    // CHANNEL_SE stops at once unless the mode is FADE_OUT; the other two channels do not look at
    // the mode and fade.
    if (c == CHANNEL_SE && std::strcmp(mode, "FADE_OUT") != 0)
      ch->Release();
    else if (c == CHANNEL_SE_X ? VolumeSeXOn : VolumeSeOn)
      ch->StartFadeOut(c == CHANNEL_SE_X ? VolumeSeX : VolumeSe, c == CHANNEL_SE_X ? -5 : -2);
    return 1;
  }
  if (FastForward) return 1;
  char path[SOUND_PATH_SIZE];
  SoundFilePath(path, name);
  if (!DataFileExists(path, false)) return 1;
  const int loop = LoopOfMode(mode);
  if (loop < 0) return ReportBadParameter(mode);
  // A switched-off effect still plays, silently, so that switching it on brings it in.
  int32_t level = c == CHANNEL_SE_X ? (VolumeSeXOn ? VolumeSeX : 0) : (VolumeSeOn ? VolumeSe : 0);
  if (ch) {
    ch->Load(path);
    ch->SetVolume(Level(level), true);
    ch->Play(loop != 0);
  }
  if (args.n[2]) WaitSound(CHANNEL_SE, false);
  return 1;
}

int CScript::CmdSoundWait(const CommandArgs& args) {
  SkipWord();
  WaitSound(args.n[0], args.n[1] != 0);
  return 1;
}

// Each turn pumps a frame first, so the sound can advance and input is fresh before the tests. A
// missing or silent channel ends the wait after one frame.
void CScript::WaitSound(int channel, bool clickable) {
  if (FastForward || channel < 0 || channel >= CHANNEL_COUNT) return;
  for (;;) {
    if (PollWaitFrame(true, true)) return;
    if (!Channels[channel] || !Channels[channel]->IsPlaying()) return;
    if (InputHeldMask & INPUT_CTRL) return;
    if (clickable && (InputPressedMask & INPUT_DECIDE)) {
      // The press is used up so that it does not also act on what follows. Vars[2], the variable
      // C, becomes 1 only on this way out, which lets a script tell a click from the sound's end.
      ClearInputBits(0, true);
      if (Record) Record->Vars['C' - 'A'] = 1;
      return;
    }
    if (SkipMode) return;
    if (CheckClickCancel()) return;
  }
}

void CScript::RestartSoundChannel(int channel, const char* name, int loop) {
  if (channel < 0 || channel >= CHANNEL_COUNT) return;
  char saved[PARAMETER_SIZE] = "";
  // Copied first because name may point into the very record cell that the switch below writes. A
  // null name counts as empty.
  if (name) CopyCell(saved, sizeof saved, name, sizeof saved);
  tagSAVE_DATA* r = Record ? Record : &SaveData;
  int32_t level = 0;
  switch (channel) {
    case CHANNEL_BGM:
      SetCell(r->BgmName, sizeof r->BgmName, saved);
      level = VolumeBgm;
      break;
    case CHANNEL_SE:
      SetCell(r->SeName, sizeof r->SeName, saved);
      r->SeLoop = loop;
      level = VolumeSeOn ? VolumeSe : 0;
      break;
    case CHANNEL_SE_BGM:
      SetCell(r->SeBgmName, sizeof r->SeBgmName, saved);
      r->SeBgmLoop = loop;
      level = VolumeSeOn ? VolumeSe : 0;
      break;
    case CHANNEL_SE_X:
      SetCell(r->SeXName, sizeof r->SeXName, saved);
      r->SeXLoop = loop;
      level = VolumeSeXOn ? VolumeSeX : 0;
      break;
    case CHANNEL_VOICE:
      SetCell(r->VoiceName, sizeof r->VoiceName, saved);
      level = VolumeVoOn ? VolumeVoice : 0;
      break;
    default:
      break;
  }
  level = Level(level);
  CDSB* ch = Channels[channel];
  if (!ch) return;
  // A muted channel is released but its name stays in the record, so a later call can bring it
  // back. Channels without a case above keep level 0 and are released here as well.
  if (!saved[0] || level == 0) {
    ch->Release();
    return;
  }
  char path[SOUND_PATH_SIZE];
  SoundFilePath(path, saved);
  if (channel == CHANNEL_BGM) {
    // Looping music comes back through its loop point (or from its beginning).
    LookupBgmLoop(1, saved);
    ch->LoadMusic(path);
    ch->SetVolume(level, true);
    if (VolumeBgmOn) ch->Play(false);
    // LookupBgmLoop armed the replay for any name; music that should not loop is disarmed again
    // and ends after this one pass.
    if (!loop) BgmLoopActive = 0;
    return;
  }
  ch->Load(path);
  ch->SetVolume(level, true);
  ch->Play(loop != 0);
}
