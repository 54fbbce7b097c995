// The tokenizer every command reads its parameters with, and its helpers.
#include <cstring>

#include "files/list.h"
#include "platform/sjis.h"
#include "script/script.h"

// Returns the next byte that is not a line break without consuming it, and 0 at the end of the
// data. Only the line feed advances the line count, so a CR LF pair counts once.
uint8_t CScript::SkipLineBreaks() {
  for (;;) {
    if (!Data || Position >= Size) return 0;
    uint8_t b = Data[Position];
    if (b == '\r') {
      ++Position;
    } else if (b == '\n') {
      ++Position;
      AdvanceLine();
    } else {
      return b;
    }
  }
}

int CScript::ReadToken(char* buffer, int capacity) {
  bool quoted = false;
  for (;;) {
    uint8_t b = SkipLineBreaks();
    if (b == ' ' || b == '\t') {
      ++Position;
      continue;
    }
    if (b == '"') {
      ++Position;
      quoted = true;
    }
    break;
  }
  int n = 0;
  for (int p = Position; Data && n < capacity && p < Size; ++p, ++n) {
    uint8_t c = Data[p];
    // A line feed does not end an unquoted token, only the CR before it does; a quoted token runs
    // across line breaks to its closing quote.
    if (quoted ? c == '"' : (c == 0 || c == '\t' || c == '\r' || c == ' ')) break;
    buffer[n] = static_cast<char>(c);
  }
  if (n == capacity) {
    ScriptError(SJ("トークンが長すぎる"));
    n = capacity - 1;
  }
  buffer[n] = 0;
  // Position otherwise stays at the token's first byte and the caller adds the length. For "ab" in
  // quotes at 0 it is 1 after the opening quote and 2 here; adding 2 gives 4, just past the
  // closing quote.
  if (quoted) ++Position;
  return n;
}

bool CScript::EndOfDataAfterEmptyToken() {
  if (!Data || Position >= Size) return true;
  // ReadToken stops at a NUL byte without passing it, so without this step the same empty token
  // would be read again.
  if (Data[Position] == 0) ++Position;
  return false;
}

void CScript::CopySourceLine() {
  int n = 0;
  for (int p = Position; Data && p < Size && Data[p] != '\r' && Data[p] != '\n'; ++p) {
    if (n == LINE_TEXT_SIZE - 1) {
      LineText[n] = 0;
      ScriptError(SJ("１行が１０２４文字を超えている"));
      break;
    }
    LineText[n++] = static_cast<char>(Data[p]);
  }
  LineText[n] = 0;
  LineLength = n;
}

bool CScript::HasAssignment(const char* text) {
  for (const char* p = text; *p; p += CharLength(p))
    if (*p == '=') return true;
  return false;
}

void CScript::ResolveDefine(char* token, int capacity) {
  if (!IsLeadByte(static_cast<uint8_t>(token[0]))) return;
  const char* value = Defines.Find(token, true);
  if (!value) return;
  size_t n = std::strlen(value);
  if (n >= static_cast<size_t>(capacity)) n = capacity - 1;
  std::memmove(token, value, n);
  token[n] = 0;
}

int CScript::SkipComment() {
  Position += static_cast<int>(std::strlen(Token));
  while (Data && Position < Size && Data[Position] != '\r') ++Position;
  // The token's length alone may carry Position past the end. The CR is left in place for
  // SkipLineBreaks.
  if (Position > Size) Position = Size;
  return 1;
}
