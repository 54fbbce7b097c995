// Commands that belong to the interpreter itself: labels and jumps, script
// changes, defines, timed waits, the script timer, the flag file, random.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "files/list.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/sjis.h"
#include "script/command_table.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/save_data.h"
#include "script/script.h"
#include "settings/host.h"
#include "settings/random.h"
#include "settings/settings.h"
#include "sound/ds.h"

// Carries out the interpreter's own words: it moves the read position, swaps the script, waits,
// and writes results into the record's variables. A handler first steps over its word, then reads
// its parameters, and only then acts or returns early, so that the position ends up behind the
// statement even when nothing is done. Jumps and script changes replace the position instead.
// Timer words share TimerBase, and waits share WaitTime. The handlers return 1 normally and 0
// after a missing label, a failed load or a failed frame.
uint8_t ForceFaceWindow = 0;

namespace {
// Milliseconds per captured frame: a wait of n ms lasts n times this many frames.
constexpr double kFramesPerMs = 0.060002398777539019;
// Longest wait a script can ask for (about 31 years); keeps the arithmetic exact.
constexpr int64_t kLongestWaitMs = int64_t{1} << 50;


// Seconds with a decimal point, as the run-time library reads them (no locale).
int64_t DecimalSecondsToMs(const char* text) {
  while (*text == ' ' || *text == '+') ++text;
  double seconds = 0;
  std::from_chars(text, text + std::strlen(text), seconds);
  // Written as a negation so that NaN is refused together with zero and negative values.
  if (!(seconds > 0)) return 0;
  double ms = seconds * 1000;
  // Compared as a double before the cast, because converting a value beyond the int64_t range is
  // undefined. "1.5" gives 1500.
  return ms >= static_cast<double>(kLongestWaitMs) ? kLongestWaitMs : static_cast<int64_t>(ms);
}
}  // namespace

// Reads a number without regard to the locale and keeps it within lo..hi. "abc" counts as 0 and
// "1e-999" too, both then clamped, so with lo at 1 they give 1; "1e999", infinity and NaN give the
// fallback unclamped.
double ReadDecimal(const char* text, double lo, double hi, double fallback) {
  while (*text == ' ' || *text == '\t' || *text == '+') ++text;
  const char* end = text + std::strlen(text);
  double value = 0;
  auto [stop, error] = std::from_chars(text, end, value);
  if (error == std::errc::result_out_of_range) {
    // Past the range of a double: a negative exponent is a value too small to
    // matter, any other an infinity.
    const char* e = std::find_if(text, stop, [](char c) { return c == 'e' || c == 'E'; });
    if (e == stop || e[1] != '-') return fallback;
    value = 0;
  } else if (error != std::errc{}) {
    value = 0;  // no number at all reads as 0
  }
  if (!std::isfinite(value)) return fallback;
  return std::clamp(value, lo, hi);
}

// Relies on Token still holding the command word and Position standing at its start.
void CScript::SkipWord() { Position += static_cast<int>(std::strlen(Token)); }

// Steps over what it read and passes on ReadToken's own result.
int CScript::ReadParameter(char* buffer) {
  int n = ReadToken(buffer, PARAMETER_SIZE);
  Position += static_cast<int>(std::strlen(buffer));
  return n;
}

int32_t CScript::ReadNumber() {
  char text[PARAMETER_SIZE];
  ReadParameter(text);
  return EvaluateExpression(text);
}

// Searches from the top of the script, so a label may stand before or after the jump, and the
// first of two equal labels wins. "goto end" stops behind the token "@end".
int CScript::CmdGoto(const CommandArgs&) {
  SkipWord();
  char name[PARAMETER_SIZE];
  ReadParameter(name);
  // Tested after the name is read, so the script goes on behind the whole statement.
  if (DebugIgnoreBranches) return 1;
  Line = 1;
  LineLength = 0;
  Position = 1;
  char token[TOKEN_SIZE];
  for (;;) {
    ReadToken(token, TOKEN_SIZE);
    if (!token[0]) {
      if (!EndOfDataAfterEmptyToken()) continue;  // `vo ""` stands before most messages
      ScriptError(SJ("ラベルが見つからない"), name);
      return 0;
    }
    Position += static_cast<int>(std::strlen(token));
    if (token[0] == '@' && std::strcmp(token + 1, name) == 0) return 1;
  }
}

// Leaves two levels of braces: usually the block of the condition around the break and the block
// around that. Inner pairs cancel out; the first unmatched closing brace brings depth to -1, the
// second to -2, and reading resumes right after it.
int CScript::CmdBreak(const CommandArgs&) {
  SkipWord();
  int depth = 0;
  while (Position < Size) {
    uint8_t b = Data[Position];
    if (IsLeadByte(b)) {
      // The second byte of a Shift-JIS character can have the value of a brace, so both bytes are
      // passed together.
      Position += 2;
      continue;
    }
    if (b == ';') {
      while (Position < Size && Data[Position] != '\n') ++Position;
      continue;  // the LF is counted below
    }
    ++Position;
    if (b == '\n') {
      AdvanceLine();
    } else if (b == '{') {
      ++depth;
    } else if (b == '}' && --depth <= -2) {
      break;
    }
  }
  // A lead byte at the very end steps one past the data.
  Position = std::min(Position, Size);
  return 1;
}

int CScript::CmdChange(const CommandArgs&) {
  SkipWord();
  char name[PARAMETER_SIZE];
  ReadParameter(name);
  char path[SCRIPT_PATH_SIZE];
  std::snprintf(path, sizeof path, "scr\\%s.scr", name);
  // A script that does not exist is passed over without an error, and the current one goes on.
  if (!DataFileExists(path, false) || DebugIgnoreBranches) return 1;
  tagSAVE_DATA* record = Record;
  if (!LoadScript(path, record, TopScript)) return 0;
  // Set only after a successful load, so the record does not name a script that is not running.
  SetCell(record->ScriptName, sizeof record->ScriptName, name);
  return 1;
}

int CScript::CmdTitle(const CommandArgs&) {
  SkipWord();
  if (DebugIgnoreBranches) return 1;
  DebugAutoSelect = 0;
  SetAutoMode(false);
  SetSkipMode(false);
  FastForward = 0;
  tagSAVE_DATA* record = Record;
  // The record is emptied before the opening script loads into it. Sprites and channels are
  // released only once the load has succeeded.
  record->Reset();
  if (!LoadScript("scr\\_Open.scr", record, true)) return 0;
  SetCell(record->ScriptName, sizeof record->ScriptName, "_Open");
  for (CDIBSprite* sprite : Sprites)
    if (sprite) sprite->Release();
  for (CDSB* channel : Channels)
    if (channel) channel->Release();
  return 1;
}

int CScript::DefinePair(CList& list) {
  SkipWord();
  char name[PARAMETER_SIZE], value[PARAMETER_SIZE];
  ReadParameter(name);
  ReadParameter(value);
  // A full list is reported, but the script goes on without the new pair.
  if (!list.Set(name, value)) ScriptError(SJ("これ以上登録できない"));
  return 1;
}

int CScript::CmdDefine(const CommandArgs&) { return DefinePair(Defines); }
int CScript::CmdDefCg(const CommandArgs&) { return DefinePair(CgDefines); }

int CScript::CmdWait(const CommandArgs& args) {
  SkipWord();
  return WaitTime(args.n[0], nullptr, args.n[1]);
}

// A null text means that the length still has to be read from the script; other callers hand it
// in. A number with a point is taken as plain seconds, anything else as an expression in whole
// seconds.
int CScript::WaitTime(int cancellable, const char* text, int timer) {
  char parameter[PARAMETER_SIZE];
  if (!text) {
    ReadParameter(parameter);
    text = parameter;
  }
  if (FastForward) {
    // Fast forward drops waits that can be cut short. One that cannot be cancelled rebuilds the
    // scene and is then carried out.
    if (cancellable) return 1;
    RebuildSceneFromState();
  }
  if (EffectWaitCancel && cancellable && !timer) return 1;

  bool decimal = false;
  for (const char* p = text; *p; ++p) {
    if (*p == ',') ScriptError(SJ("不正な文字があります"), text);
    if (*p == '.') {
      decimal = true;
      break;
    }
  }
  int64_t n = 0;
  if (decimal) {
    n = DecimalSecondsToMs(text);
  } else {
    int32_t seconds = EvaluateExpression(text);  // the error value is negative: no wait
    n = seconds > 0 ? int64_t{seconds} * 1000 : 0;
  }
  // A timer wait keeps milliseconds: it is measured against the clock.
  bool countFrames = FrameCapture && !timer;
  // While frames are captured the wait is counted in frames, so it does not depend on how fast
  // they are drawn: 1000 ms become 60 frames.
  if (countFrames) n = static_cast<int64_t>(static_cast<double>(n) * kFramesPerMs);

  const int64_t start = TickCount64();
  int64_t frames = 0;
  while (!Terminating()) {
    if (!PumpFrame()) return 0;
    if (cancellable && EffectCancelTest()) break;
    if (ReturningToTitle()) break;
    // A frame is shown before the time is tested, so a wait of 0 still presents one unless it is
    // cancelled first.
    if (!PresentFrame(1)) return 0;
    const int64_t now = TickCount64();
    if (timer) {
      // Counts from the last timer_reset and not from here: a 3 second timer_wait reached after 1
      // second lasts 2 more, and one reached too late ends after a frame.
      if (now - TimerBase >= n) break;
    } else if (countFrames) {
      if (++frames >= std::max<int64_t>(n, 1)) break;
    } else if (now - start >= n) {
      break;
    }
  }
  return 1;
}

int CScript::CmdTimerReset(const CommandArgs&) {
  SkipWord();
  TimerBase = TickCount64();
  return 1;
}

int CScript::CmdTimerGet(const CommandArgs&) {
  SkipWord();
  // Whole seconds, rounded down: 2999 ms store 2.
  Record->Vars['A' - 'A'] = static_cast<int32_t>((TickCount64() - TimerBase) / 1000);
  return 1;
}

int CScript::CmdFlagLoad(const CommandArgs&) {
  SkipWord();
  int32_t slot = ReadNumber();
  char path[32];
  std::snprintf(path, sizeof path, "Save%03d.dat", slot);
  tagSAVE_DATA* record = Record;
  if (DataFileExists(path, true)) {
    // Read over a copy so that a short file leaves the rest as it was; what came
    // from the file is cut into shape before the live record takes it.
    auto copy = std::make_unique<tagSAVE_DATA>(*record);
    ReadRecordFile(path, copy.get());
    copy->Sanitize();
    *record = *copy;
  }
  // Runs with or without a file. Variables and the flags below FLAG_PERSISTENT_FIRST are cleared,
  // so what carries over from the slot is mainly the persistent flags; script name, backlog and
  // slot name are reset too.
  std::memset(record->Vars, 0, sizeof record->Vars);
  std::memset(record->Flags, 0, FLAG_PERSISTENT_FIRST);
  SetCell(record->ScriptName, sizeof record->ScriptName, "_Open");
  record->BacklogHead = 0;
  record->BacklogWrapped = 0;
  record->BacklogCount = 0;
  std::memset(record->SlotName, 0, sizeof record->SlotName);
  return 1;
}

int CScript::CmdForthKaoWin(const CommandArgs&) {
  SkipWord();
  ForceFaceWindow = 1;
  return 1;
}

int CScript::CmdRandom(const CommandArgs&) {
  SkipWord();
  int32_t n = ReadNumber();
  // Gives 0 to n - 1, so 4 yields 0 to 3; 0 is answered directly, since a modulo by zero is
  // undefined.
  Record->Vars['R' - 'A'] = n == 0 ? 0 : EngineRandom() % n;
  if (DebugMode) Host.RefreshFlagViewer();
  return 1;
}

int CScript::CmdNameCheck(const CommandArgs&) {
  SkipWord();
  Record->Vars['V' - 'A'] = UserName[0] == 0 ? 1 : 0;
  return 1;
}

int CScript::CmdSetReadMode(const CommandArgs&) {
  SkipWord();
  Record->Flags[FLAG_READ_MARKS_OFF] = static_cast<uint8_t>(ReadNumber());
  return 1;
}

int CScript::CmdGetD3DMode(const CommandArgs&) {
  SkipWord();
  // The same variable that timer_get fills, so a script has to use one result before asking for
  // the other.
  Record->Vars['A' - 'A'] = Direct3DMode ? 1 : 0;
  if (DebugMode) Host.RefreshFlagViewer();
  return 1;
}

int CScript::CmdCapture(const CommandArgs& args) {
  SkipWord();
  FrameCapture = args.n[0] ? 1 : 0;
  // Both starting and ending a capture set the count back. WaitTime reads FrameCapture once at its
  // start, so a running wait keeps its way of counting.
  FrameCaptureCount = 0;
  return 1;
}

int CScript::CmdKaisouEnd(const CommandArgs&) {
  SkipWord();
  return 1;
}

// Words kept from other games: one parameter read and ignored, or the word alone.
int CScript::CmdSetFf(const CommandArgs& args) { return CmdMacro(args); }
int CScript::CmdEnding(const CommandArgs& args) { return CmdMacro(args); }
int CScript::CmdMacro(const CommandArgs&) {
  SkipWord();
  char ignored[PARAMETER_SIZE];
  ReadParameter(ignored);
  return 1;
}
int CScript::CmdMinigame(const CommandArgs& args) { return CmdKaisouEnd(args); }
int CScript::CmdMap(const CommandArgs& args) { return CmdKaisouEnd(args); }
int CScript::CmdCharSel(const CommandArgs& args) { return CmdKaisouEnd(args); }
int CScript::CmdSkipWord(const CommandArgs&) { return SkipToken(1); }

namespace {
// wait, sleep, timer_wait: n = {cancellable, timer}. capture_*: n = {on}.
const CommandEntry kControlRows[] = {
    {"goto", &CScript::CmdGoto, {}, 0},
    {"change", &CScript::CmdChange, {{0}, {}}, 0},
    {"title", &CScript::CmdTitle, {}, 0},
    {"define", &CScript::CmdDefine, {}, 0},
    {"def_cg", &CScript::CmdDefCg, {}, 0},
    {"random", &CScript::CmdRandom, {}, 0},
    {"name_check", &CScript::CmdNameCheck, {}, 0},
    {"set_read_mode", &CScript::CmdSetReadMode, {}, 0},
    {"get_d3d_mode", &CScript::CmdGetD3DMode, {}, 0},
    {"kaisou_end", &CScript::CmdKaisouEnd, {}, 0},
    {"break", &CScript::CmdBreak, {}, 0},
    {"wait", &CScript::CmdWait, {{1, 0}, {}}, 0},
    {"sleep", &CScript::CmdWait, {{0, 0}, {}}, 0},
    {"timer_wait", &CScript::CmdWait, {{1, 1}, {}}, 0},
    {"timer_reset", &CScript::CmdTimerReset, {}, 0},
    {"timer_get", &CScript::CmdTimerGet, {}, 0},
    {"flag_load", &CScript::CmdFlagLoad, {}, 0},
    {"forth_kao_win", &CScript::CmdForthKaoWin, {}, 0},
    {"capture_start", &CScript::CmdCapture, {{1}, {}}, 0},
    {"capture_end", &CScript::CmdCapture, {{0}, {}}, 0},
    {"set_ff", &CScript::CmdSetFf, {}, 0},
    {"macro", &CScript::CmdMacro, {}, 0},
    {"ending", &CScript::CmdEnding, {}, 0},
    {"minigame", &CScript::CmdMinigame, {}, 0},
    {"map", &CScript::CmdMap, {}, 0},
    {"char_sel", &CScript::CmdCharSel, {}, 0},
    {"\\n", &CScript::CmdSkipWord, {}, 0},
    {"\\i", &CScript::CmdSkipWord, {}, 0},
    {"\\k", &CScript::CmdSkipWord, {}, 0},
};
}  // namespace

// The size is taken from the array itself, so a new row needs no count. The extern declaration in
// command_table.h gives this const object external linkage; without it the name would stay private
// to this source and the dispatcher could not link to it.
KALENO_COMMAND_FAMILY(ControlCommands, kControlRows);
