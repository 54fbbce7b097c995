// The text of the message window: the text statement, the page it builds, its
// layout into the text surface with a wait per character, the hero's name
// placeholders, text sizes and date labels.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "files/read_list.h"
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

namespace {
// The size counts the terminator, so GetPageText returns at most 3071 bytes.
constexpr size_t kPageTextCopy = 3072;

// The renderer's wait goes to the interpreter.
void TextWait(int32_t* wait) {
  // DrawPageText installs this as the renderer's callback. The pointer is passed on as it is,
  // because WaitTextFrames ends the waiting by writing zero through it.
  if (Script) Script->WaitTextFrames(wait);
}

bool AsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

// Appends whole characters and stops at the first one that does not fit, so the result is an
// unbroken beginning of the text. A buffer with no terminator within `size` is left untouched.
void AppendText(char* buffer, size_t size, const char* text) {
  size_t len = strnlen(buffer, size);
  if (len >= size) return;
  for (const char* p = text; *p;) {
    // A lead byte without its second byte ends the text.
    if (CScript::IsLeadByte(static_cast<uint8_t>(*p)) && !p[1]) break;
    const size_t n = static_cast<size_t>(CScript::CharLength(p));
    // One byte stays free for the terminator: with size 8, a two-byte character still fits at
    // length 5 but not at 6.
    if (len + n >= size) break;
    std::memcpy(buffer + len, p, n);
    len += n;
    p += n;
  }
  buffer[len] = 0;
}

bool CreateWindowSurface(CDIBSprite* sprite, int64_t width, int64_t height) {
  return sprite && sprite->CreateBoxWithin(width, height, SCREEN_WIDTH, SCREEN_HEIGHT);
}

bool CreateTextSurface(CDIBSprite* sprite, int32_t y, int64_t height) {
  if (!CreateWindowSurface(sprite, SCREEN_WIDTH, height)) return false;
  sprite->SetPos(0, y);
  return true;
}

// Hands out the shared font itself, not a copy: SetTextSize changes the height of font 1 through
// this pointer. The fallback table is static, so such a height lasts, while the face is set anew
// at each call to follow FontName.
LogicalFont* MessageFont(int index) {
  if (index < 0 || index > 3) index = 0;
  if (MainForm) return &MainForm->MessageFonts[index];
  // No main window (tools, tests): fonts of the configured face.
  static LogicalFont fallback[4] = {{"", 28}, {"", 28}, {"", 24}, {"", 14}};
  for (LogicalFont& f : fallback) f.face = FontName;
  return &fallback[index];
}

int32_t MessageTextSize(int code) {
  // Codes are one below the script's number, as SetTextSize stores them; code 0 and every code not
  // listed mean 28.
  switch (code) {
    case 1: return 42;
    case 3: return 56;
    case 5: return 70;
    case 8: return 84;
    default: return 28;
  }
}

uint32_t ReadTextColour() {
  // The upper limit of 254 keeps the result at 0xFEFEFE or darker; a setting of 128 gives
  // 0x808080.
  const auto g = static_cast<uint32_t>(std::clamp(MessageReadedLumi, 0, 254));
  return g << 16 | g << 8 | g;
}

size_t FormatDateLabel(const char* format, const std::tm& when, char* out, size_t outSize) {
  if (!out || outSize == 0) return 0;
  size_t len = 0;
  auto put = [&](const char* s, size_t n) {
    if (len + n >= outSize) return false;
    std::memcpy(out + len, s, n);
    len += n;
    return true;
  };
  for (const char* p = format ? format : ""; *p;) {
    const auto b = static_cast<uint8_t>(*p);
    if (CScript::IsLeadByte(b)) {
      if (!p[1] || !put(p, 2)) break;
      p += 2;
      continue;
    }
    if (b == '%' && !p[1]) break;
    // Only a letter makes a placeholder. In "%%d" the first '%' is copied as it stands and the
    // second then starts a day.
    if (b == '%' && AsciiLetter(p[1])) {
      int value = -1, digits = 1;
      switch (p[1] | 0x20) {
        case 'y': value = when.tm_year + 1900; break;
        case 'm': value = when.tm_mon + 1; break;
        case 'd': value = when.tm_mday; break;
        case 'h': value = when.tm_hour, digits = 2; break;
        case 'n': value = when.tm_min, digits = 2; break;
        case 's': value = when.tm_sec, digits = 2; break;
        default: break;
      }
      p += 2;
      if (value < 0) continue;
      char number[16];
      // Minute 5 becomes "05" but month 5 stays "5", since only h, n and s ask for two digits.
      std::snprintf(number, sizeof number, "%0*d", digits, value);
      bool full = false;
      for (const char* d = number; *d && !full; ++d) {
        // Shift-JIS full-width digits run from 82 4F, so '3' becomes 82 52.
        const char wide[2] = {'\x82', static_cast<char>(0x4F + (*d - '0'))};
        full = !put(wide, 2);
      }
      if (full) break;
      continue;
    }
    if (!put(p, 1)) break;
    ++p;
  }
  out[len] = 0;
  return len;
}

size_t CScript::ExpandNamePlaceholders(char* out, size_t outSize, const char* in) {
  return ::ExpandNamePlaceholders(out, outSize, in, UserName, UserFamily);
}

// ---------------------------------------------------------------- the text statement

int CScript::CmdText(const CommandArgs&) {
  // CmdWindow with number 0 makes the page; text before that is a script error.
  if (!PageReady || !PageText || !Record) {
    ScriptError(SJ("window が定義されていません"));
    return 0;
  }
  uint32_t colour = TEXT_WHITE;
  if (ReadList.IsRead(ScriptPath, Record->ReadId, false)) {
    if (MessageReaded && !Record->Flags[FLAG_READ_MARKS_OFF]) colour = ReadTextColour();
  } else {
    if (SkipUnread) SetAutoMode(false);
    if (Skip2Unread) SetSkipMode(false);
  }

  if (std::strcmp(Token, "msg") == 0) {
    SkipWord();
    ReadToken(Token, TOKEN_SIZE);
  }
  // Moves past the token by its length as it stands in the script, before the steps below shorten
  // or expand it.
  Position += static_cast<int32_t>(std::strlen(Token));
  // A lead byte without its second byte (a cut or broken line) ends the text.
  char whole[TOKEN_SIZE] = {};
  AppendText(whole, sizeof whole, Token);
  std::memcpy(Token, whole, sizeof whole);

  const tagWINDOW_DEF& w = Record->ActiveWindow;
  if (NewPage) {
    PageText[0] = 0;
    if (CDIBSprite* surface = WindowSprite(SPRITE_TEXT_SURFACE)) {
      if (surface->Bitmap()) {
        surface->Bitmap()->Fill(0, 0);
      } else {
        CreateTextSurface(surface, w.Geometry[1], w.Geometry[3]);
      }
    }
    // The surface stands at x 0 and at the window's own y, so the pen's x includes Geometry[0]
    // while its y is only the offset within the surface.
    TextX = GeometrySum(w.Geometry[0], w.Geometry[6]);
    TextY = w.Geometry[7];
    IndentColumn = -1;
  }

  // Lines right below that begin with text belong to this statement.
  for (;;) {
    const uint8_t b = Position < Size ? Data[Position] : 0;
    if (b != '\n' && b != '\r' && b != 0) break;
    // The break is added before the next line is looked at, so a statement that stops at a line
    // end keeps a trailing break.
    AppendText(Token, TOKEN_SIZE, "\n");
    const int32_t position = Position, line = Line;
    char next[TOKEN_SIZE];
    ReadToken(next, TOKEN_SIZE);
    if (!IsLeadByte(static_cast<uint8_t>(next[0]))) {
      Position = position;  // left for the next statement
      Line = line;
      break;
    }
    AppendText(Token, TOKEN_SIZE, next);
    Position += static_cast<int32_t>(std::strlen(next));
  }

  // PageText receives the token before expansion and so keeps the name placeholders; Token is
  // expanded afterwards for DrawPageText.
  AppendText(PageText, PAGE_TEXT_SIZE, Token);
  char expanded[TOKEN_SIZE];
  ExpandNamePlaceholders(expanded, sizeof expanded, Token);
  std::memcpy(Token, expanded, std::strlen(expanded) + 1);

  // During fast-forward nothing is drawn, yet the page text has been gathered above and NewPage is
  // still cleared.
  if (!FastForward) ShowMessageWindow(0);
  NewPage = 0;
  if (!FastForward) {
    DrawNamePlate(1, colour);
    DrawPageText(0, colour);
  }
  return 1;
}

// With redraw 0, Token is laid out from the pen that the last call left in TextX and TextY, with a
// wait per character. Otherwise it is drawn from the page's start at size 28 without a wait, and
// the colour passed in is replaced.
void CScript::DrawPageText(int redraw, uint32_t colour) {
  if (!Record) return;
  const tagWINDOW_DEF& w = Record->ActiveWindow;
  const int32_t lineStart = GeometrySum(w.Geometry[0], w.Geometry[6]);
  int32_t size = 28, x = lineStart, y = w.Geometry[7], wait = 0;
  char text[TOKEN_SIZE] = {};
  if (redraw) {
    colour = MessageReaded ? ReadTextColour() : TEXT_WHITE;
    if (Record->Flags[FLAG_NOVEL_MODE]) {
      x = Record->NovelWindowDef.Geometry[6];
      y = Record->NovelWindowDef.Geometry[7];
    }
    ExpandNamePlaceholders(text, sizeof text, Token);
  } else {
    size = MessageTextSize(Record->Flags[FLAG_TEXT_SIZE]);
    x = TextX;
    y = TextY;
    if (TextX != lineStart) {
      // The page goes on after a click wait. Half-width blanks take the pen to
      // where the page's text ended, half a cell each: they never wrap nor meet
      // the hanging indent, so the new text is laid out as if that text were
      // there (full-width ones would wrap past the last column). They never
      // take room the statement's own text needs.
      const int64_t offset = static_cast<int64_t>(TextX) - lineStart;
      // At size 28 a pen 84 pixels into the line needs 84 / 14 = 6 blanks, unless the room left
      // beside Token is smaller.
      const int64_t room = static_cast<int64_t>(sizeof text) - 1 - static_cast<int64_t>(std::strlen(Token));
      for (int64_t n = std::min(offset / std::max(size / 2, 1), room); n > 0; --n) AppendText(text, sizeof text, " ");
      x = TextX = lineStart;
    }
    AppendText(text, sizeof text, Token);
    // Whole division: a MessageSpeed of 20 gives a wait of 2, and anything below 8 gives none.
    wait = FastForward ? 0 : std::max(0, MessageSpeed / 8);
  }

  CDIBSprite* surface = WindowSprite(SPRITE_TEXT_SURFACE);
  CDIBSprite* sprite = WindowSprite(SPRITE_TEXT);
  if (!surface || !sprite) return;
  if (!sprite->SetText(text, MessageFont(1), colour, size, 36, w.Geometry[8], w.Geometry[9], true)) return;
  sprite->SetPos(x, y);
  SetTextWaitCallback(&TextWait);
  // For a new statement TextX is at the line start by now, so shift is 1; on a redraw it depends
  // on where the pen was left.
  const uint8_t shift = TextX == lineStart ? 1 : 0;
  sprite->DrawMessage({sprite, nullptr, surface->Bitmap(), wait, IndentColumn, shift});
  TextX = sprite->TextEndX();
  TextY = sprite->TextEndY();
  IndentColumn = sprite->IndentColumn();
}

void CScript::WaitTextFrames(int32_t* wait) {
  if (!wait || FastForward || *wait <= 0) return;
  // A click shows the rest at once, ends auto and skip, and is used up.
  auto clicked = [&] {
    // The press is cleared here so that a later wait does not take the same click again.
    if (!(InputPressedMask & INPUT_DECIDE)) return false;
    ClearInputBits(0, true);
    SetAutoMode(false);
    SetSkipMode(false);
    *wait = 0;
    return true;
  };
  PumpFrame();
  if (clicked()) return;
  if ((InputHeldMask & INPUT_CTRL) || SkipMode) {
    *wait = 0;
    return;
  }
  for (int32_t i = 0, frames = *wait; i < frames; ++i) {
    PumpFrame();
    PresentFrame(1);
    if (Closing()) {
      *wait = 0;
      return;
    }
    if (clicked()) return;
  }
}

// Returns one static buffer: the next call overwrites it, and callers must not free it. The name
// and the page's text follow each other with no separator, and the text still has its
// placeholders.
const char* CScript::GetPageText() {
  static char copy[kPageTextCopy];
  copy[0] = 0;
  if (SpeakerName) AppendText(copy, sizeof copy, SpeakerName);
  if (PageText) AppendText(copy, sizeof copy, PageText);
  return copy;
}

// ---------------------------------------------------------------- sizes and dates

int CScript::CmdTextSize(const CommandArgs&) {
  SkipWord();
  SetTextSize(0, 0);
  return 1;
}

// In both cases `value` is the script's number, one above the code kept in the record.
void CScript::SetTextSize(int fromRecord, int value) {
  if (!fromRecord) value = ReadNumber();
  // Only the low byte counts; unsigned so that the lowest number wraps.
  const int code = static_cast<uint8_t>(static_cast<uint32_t>(value) - 1u);
  const int32_t size = MessageTextSize(code);
  if (MainForm)
    MainForm->MessageFonts[1] = MainForm->CreateMessageFont(size);
  else
    MessageFont(1)->height = size;
  if (Record) Record->Flags[FLAG_TEXT_SIZE] = static_cast<uint8_t>(code);
}

int CScript::CmdDateDisplay(const CommandArgs& args) {
  SkipWord();
  const int32_t x = ReadNumber();
  const int32_t y = ReadNumber();
  char format[TOKEN_SIZE];
  ReadToken(format, TOKEN_SIZE);
  Position += static_cast<int32_t>(std::strlen(format));
  // All parameters are read before this return, so the next statement starts at the right place in
  // fast-forward too.
  if (FastForward) return 1;

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char label[TOKEN_SIZE];
  FormatDateLabel(format, local, label, sizeof label);
  if (CDIBSprite* s = WindowSprite(SPRITE_TEXT); s && s->CreateLabel(label, MessageFont(0), TEXT_WHITE, 28, 0, 0, true))
    s->SetPos(x, y);
  if (!args.n[0]) return 1;
  for (;;) {
    if (PollWaitFrame(true, true) || DebugIgnoreBranches) break;
    if (InputPressedMask & INPUT_DECIDE) {
      ClearInputBits(0, true);
      break;
    }
  }
  return 1;
}
