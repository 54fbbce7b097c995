// Expressions over the variables A..Z and flags F0..F2047, assignments, and
// conditions that enter or skip a block in braces.
#include <algorithm>
#include <cstring>

#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/save_data.h"
#include "script/script.h"
#include "settings/host.h"

namespace {
// Comparison codes beside the operator bytes themselves.
constexpr int kAtLeast = 'G';
constexpr int kAtMost = 'L';

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }

bool EndsOperand(char c) { return c == 0 || std::strchr("\n\r\t +-*/%^=!<>&|[]{}", c) != nullptr; }

// The leading decimal digits, as the run-time library converts them; a number
// too large for 32 bits stays at the largest value.
int32_t LeadingDecimal(const char* p) {
  int64_t n = 0;
  for (; IsDigit(*p); ++p) n = std::min<int64_t>(n * 10 + (*p - '0'), INT32_MAX);
  return static_cast<int32_t>(n);
}

bool ValidFlag(int64_t n) { return n >= 0 && n < FLAG_COUNT; }
}  // namespace

// Copies up to the next operator, blank, bracket or terminator and leaves index on the operand's
// last byte, so the caller's own increment moves past it: "F12+3" from 0 gives "F12" and index 2.
// Characters go whole, since a Shift-JIS trail byte can equal an operator such as '|'.
void CScript::ScanOperandText(const char* text, int& index, char* buffer, int capacity) {
  int n = 0;
  int i = index;
  while (!EndsOperand(text[i])) {
    int len = CharLength(text + i);
    for (int k = 0; k < len; ++k)
      if (n < capacity - 1) buffer[n++] = text[i + k];
    i += len;
  }
  buffer[n] = 0;
  index = i - 1;
}

int CScript::ScanOperand(const char* text, int& index, char* buffer, int capacity) {
  ScanOperandText(text, index, buffer, capacity);
  return 1;
}

// Unsigned arithmetic makes overflow wrap instead of being undefined. Code 0, no operator pending,
// yields the value itself, which is how a first operand loads the accumulator.
int32_t CScript::ApplyOperator(int op, int32_t acc, int32_t value) {
  const auto a = static_cast<uint32_t>(acc);
  const auto b = static_cast<uint32_t>(value);
  switch (op) {
    case '+': return static_cast<int32_t>(a + b);
    case '-': return static_cast<int32_t>(a - b);
    case '*': return static_cast<int32_t>(a * b);
    case '/':
    case '%':
      // Division by zero and INT32_MIN / -1 are undefined in C++, so the accumulator stays as it
      // was.
      if (value == 0 || (acc == INT32_MIN && value == -1)) return acc;
      return op == '/' ? acc / value : acc % value;
    case '&': return acc & value;
    case '|': return acc | value;
    case '^': return acc ^ value;
    default: return value;
  }
}

int32_t CScript::ApplyComparison(int op, int32_t acc, int32_t value) {
  switch (op) {
    case '=': return acc == value;
    case '!': return acc != value;
    case '<': return acc < value;
    case '>': return acc > value;
    case kAtLeast: return acc >= value;
    case kAtMost: return acc <= value;
    // Logical here, while ApplyOperator's & and | work on bits.
    case '&': return acc != 0 && value != 0;
    case '|': return acc != 0 || value != 0;
    default: return value;
  }
}

// Works strictly left to right with no precedence: "2+3*4" goes 2, 5, 20. A leading minus works
// because acc starts at 0, so "-5" is 0-5. Empty text gives 0.
int32_t CScript::EvaluateExpression(const char* text) {
  int32_t acc = 0;
  int op = 0;
  char operand[TOKEN_SIZE];
  for (int i = 0; text[i]; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    int32_t value;
    if (IsDigit(c)) {
      ScanOperand(text, i, operand, sizeof operand);
      value = LeadingDecimal(operand);
    } else if (c == 'F' && IsDigit(static_cast<uint8_t>(text[i + 1]))) {
      ScanOperand(text, i, operand, sizeof operand);
      int32_t n = LeadingDecimal(operand + 1);
      if (!ValidFlag(n)) {
        ScriptError(SJ("フラグの範囲を超えている"), operand);
        return kErrorValue;
      }
      value = Record->Flags[n];
    } else if (IsUpper(c)) {
      ScanOperand(text, i, operand, sizeof operand);
      value = Record->Vars[operand[0] - 'A'];
    } else if (std::strchr("+-*/%&|^", c)) {
      op = c;
      continue;
    } else {
      ScriptError(SJ("パラメータが不正"), text);
      return kErrorValue;
    }
    acc = ApplyOperator(op, acc, value);
    op = 0;
  }
  if (op) {
    ScriptError(SJ("パラメータが不正"), text);
    return kErrorValue;
  }
  return acc;
}

void CScript::SubstituteDefines(char* text, int capacity) {
  // The result grows in its own buffer because a replacement may be longer than its name; what
  // exceeds the limit is dropped and the terminator still fits.
  char out[TOKEN_SIZE];
  char operand[TOKEN_SIZE];
  const int limit = std::min<int>(capacity, TOKEN_SIZE) - 1;
  int o = 0, n = 0;
  auto put = [&](char c) {
    if (o < limit) out[o++] = c;
  };
  auto flush = [&] {
    operand[n] = 0;
    ResolveDefine(operand, sizeof operand);
    for (const char* p = operand; *p; ++p) put(*p);
    n = 0;
  };
  for (int i = 0;;) {
    const char c = text[i];
    // The last name has no operator after it, so the end of the text must flush it.
    if (c == 0) {
      flush();
      break;
    }
    if (std::strchr("=+-*/%^!&|]", c) || c == '[' || c == '{') {
      flush();
      put(c);
      ++i;
      continue;
    }
    int len = CharLength(text + i);
    for (int k = 0; k < len; ++k)
      if (n < TOKEN_SIZE - 1) operand[n++] = text[i + k];
    i += len;
  }
  out[o] = 0;
  std::memcpy(text, out, o + 1);
}

int CScript::AssignVariable() {
  // Must come before the substitution: it advances by the length of Token, which has to match the
  // source text.
  SkipToken(1);
  SubstituteDefines(Token, TOKEN_SIZE);
  int at = -1;
  char kind = 0;
  // Finds the first '=' or compound operator: "A+=3" gives at 1 and kind '+', and the expression
  // starts at 3.
  for (int i = 0; Token[i]; i += CharLength(Token + i)) {
    if (Token[i] == '=' || (std::strchr("+-*/", Token[i]) && Token[i + 1] == '=')) {
      at = i;
      kind = Token[i];
      break;
    }
  }
  if (at < 0) {
    ScriptError(SJ("代入になっていない"), Token);
    return 0;
  }
  char target[TOKEN_SIZE];
  std::memcpy(target, Token, at);
  target[at] = 0;
  const int32_t value = EvaluateExpression(Token + at + (kind == '=' ? 1 : 2));

  const auto head = static_cast<uint8_t>(target[0]);
  if (head == 'F' && IsDigit(static_cast<uint8_t>(target[1]))) {
    // The index may itself be an expression: "F10+2=7" sets flag 12.
    const int32_t n = EvaluateExpression(target + 1);
    if (!ValidFlag(n)) {
      ScriptError(SJ("フラグの範囲を超えている"), target);
      return 0;
    }
    // 64 bits hold the result of each operation before the clamp to a byte: 250 += 10 stores 255,
    // 5 -= 10 stores 0. Variables below wrap at 32 bits instead.
    const int64_t f = Record->Flags[n];
    int64_t r = f;
    switch (kind) {
      case '=': r = value; break;
      case '+': r = f + value; break;
      case '-': r = f - value; break;
      case '*': r = f * value; break;
      case '/': r = value == 0 ? f : f / value; break;
    }
    Record->Flags[n] = static_cast<uint8_t>(std::clamp<int64_t>(r, 0, 255));
  } else if (IsUpper(head)) {
    const int k = head - 'A';
    Record->Vars[k] = kind == '=' ? value : ApplyOperator(kind, Record->Vars[k], value);
  } else {
    ScriptError(SJ("代入できない"), target);
    return 0;
  }
  if (DebugMode) Host.RefreshFlagViewer();
  return 1;
}

// With '{' it returns the next byte that is neither blank nor comment, whatever it is, so the
// caller can check that a block opens. With '}' it passes over other text to the next brace of
// either kind. Position ends after the returned character; 0 means the data ran out, already
// reported.
int CScript::FindBlockBrace(int which) {
  for (;;) {
    const uint8_t b = SkipLineBreaks();
    if (b == 0) {
      ScriptError(SJ("スクリプトの終わりになった"));
      return 0;
    }
    // Steps by whole characters, so a trail byte equal to a brace is not counted.
    Position += CharLength(reinterpret_cast<const char*>(Data) + Position);
    if (b == ' ' || b == '\t') continue;
    if (b == ';') {
      while (Position < Size && Data[Position] != '\r' && Data[Position] != '\n') ++Position;
      if (Position >= Size) {
        ScriptError(SJ("スクリプトの終わりになった"));
        return 0;
      }
      if (Data[Position++] == '\n') AdvanceLine();
      continue;
    }
    if (which == '{' || b == '{' || b == '}') return b;
  }
}

// A bare operand loads current; one after a comparison turns current into 0 or 1 and joins it to
// result through logic. With A=1 and B=5, "[A=1&B=2]" gives current 1, then result 1, then current
// 5, then current 0 and result 0. & and | have equal rank, left to right, and a condition with no
// comparison is false.
int CScript::RunCondition() {
  const char* text = reinterpret_cast<const char*>(Data);
  int pos = Position + 1;
  int32_t current = 0, result = 0;
  int comparison = 0, logic = 0;
  bool flagOutOfRange = false;
  char operand[TOKEN_SIZE];

  auto flagValue = [&](const char* op) -> int32_t {
    const int32_t n = LeadingDecimal(op + 1);  // "F" alone or "F" and a letter: flag 0
    if (!ValidFlag(n)) {
      ScriptError(SJ("フラグの範囲を超えている"), op);
      flagOutOfRange = true;
      return 0;
    }
    return Record->Flags[n];
  };

  for (;;) {
    if (pos >= Size) {
      Position = Size;
      ScriptError(SJ("スクリプトの終わりになった"));
      return 0;
    }
    const uint8_t b = Data[pos];
    if (b == ']') {
      ++pos;
      break;
    }
    if (b == ' ' || b == '\t') {
      ScriptError(SJ("余分なスペースが入っている"));
      ++pos;
      continue;
    }
    if (b == '\r' || b == '\n') {
      ScriptError(SJ("改行で終わっている"));
      ++pos;
      continue;
    }
    if (b == '=' || b == '!') {
      comparison = b;
      ++pos;
      continue;
    }
    if (b == '<' || b == '>') {
      if (Data[pos + 1] == '=') {
        comparison = b == '>' ? kAtLeast : kAtMost;
        pos += 2;
      } else {
        comparison = b;
        ++pos;
      }
      continue;
    }
    if (b == '&' || b == '|') {
      logic = b;
      ++pos;
      continue;
    }
    int32_t value;
    ScanOperand(text, pos, operand, sizeof operand);
    if (IsDigit(b)) {
      value = LeadingDecimal(operand);
    } else if (b == 'F') {
      value = flagValue(operand);
    } else if (IsUpper(b)) {
      value = Record->Vars[b - 'A'];
    } else {
      ResolveDefine(operand, sizeof operand);
      if (operand[0] != 'F') {
        Position = pos + 1;
        ScriptError(SJ("不正な文字"));
        return 0;
      }
      value = flagValue(operand);
    }
    ++pos;
    current = ApplyComparison(comparison, current, value);
    if (comparison) {
      result = ApplyComparison(logic, result, current);
      logic = 0;
    }
    comparison = 0;
  }
  Position = pos;
  if (comparison || logic) {
    ScriptError(SJ("演算が途中で終わっている"));
    return 0;
  }
  // Parsing went on to the bracket so that Position is right; the condition then counts as false
  // and its block is skipped, unless branches are ignored.
  if (flagOutOfRange) result = 0;

  // Entering needs just the opening brace; ExecuteStatement later steps over the closing one as a
  // one-byte token.
  if (result || DebugIgnoreBranches) {
    if (FindBlockBrace('{') == '{') return 1;
    ScriptError(SJ("複文が開始されていない"));
    return 0;
  }
  // Nested blocks are counted: "{ { } }" runs 1, 2, 1, 0 and ends at its own brace.
  for (int depth = 0;;) {
    const int brace = FindBlockBrace('}');
    if (brace == 0) return 0;
    depth += brace == '{' ? 1 : -1;
    if (depth < 0) {
      ScriptError(SJ("括弧が閉じていない"));
      return 0;
    }
    if (depth == 0) return 1;
  }
}
