/*
 * Checks how script text is split into tokens and how lines are counted, copied and skipped.
 * ReadToken passes over separators, fills the buffer and returns the length, but leaves the token
 * itself unconsumed: the caller must advance Position by that length before reading again. An
 * empty token means the end. Text that is too long is cut to the buffer and reported through
 * g_scriptErrors, which the tests compare by way of Messages.
 */
#include <cstring>

#include "script/script_fixture.h"

namespace {
struct TokenCase {
  const char* name;
  // A std::string rather than a char pointer, so that a case can carry a NUL in the middle.
  std::string text;
  int capacity;
  std::vector<std::string> tokens;
  std::vector<std::string> errors;
};

// Reads tokens the way the handlers do: read, then advance by the length kept.
std::vector<std::string> ReadAll(CScript* s, int capacity) {
  std::vector<std::string> out;
  std::vector<char> buf(capacity);
  // The bound keeps a reader that fails to advance from hanging the test.
  for (int guard = 0; guard < 1000; ++guard) {
    s->ReadToken(buf.data(), capacity);
    if (!buf[0]) break;
    out.emplace_back(buf.data());
    // Advancing by the length kept, not the length in the script, leaves the rest of a cut token
    // for the next read: 64 letters come out as 63 and 1.
    s->Position += static_cast<int>(std::strlen(buf.data()));
  }
  return out;
}
}  // namespace

class TokenizerTest : public ScriptTest {};

TEST_F(TokenizerTest, TokensFromATableOfScripts) {
  const std::string a64(64, 'a');
  const TokenCase cases[] = {
      {"blanks and CR LF separate", "bg  one\ttwo\r\n\r\n three", 64, {"bg", "one", "two", "three"}, {}},
      {"quoted holds blanks and breaks", "\"x y\r\nz\" w", 64, {"x y\r\nz", "w"}, {}},
      {"quotes glue to neighbours", "a\"b\" \"\"c", 64, {"a\"b\""}, {}},  // an empty quoted token reads as the end
      {"unterminated quote takes the rest", "msg \"abc def", 64, {"msg", "abc def"}, {}},
      {"LF alone does not end a token", "ab\ncd ef", 64, {"ab\ncd", "ef"}, {}},
      {"CR ends a token", "ab\rcd", 64, {"ab", "cd"}, {}},
      {"NUL reads as the end", std::string("ab\0cd", 5), 64, {"ab"}, {}},
      {"two-byte text is plain bytes", "\x82\xa0\x82\xa2 \x83\x5c", 64, {"\x82\xa0\x82\xa2", "\x83\x5c"}, {}},
      {"63 bytes fit", std::string(63, 'b') + " c", 64, {std::string(63, 'b'), "c"}, {}},
      {"64 bytes are cut and the rest read next", a64 + " c", 64, {std::string(63, 'a'), "a", "c"},
       {"トークンが長すぎる "}},
      {"statement capacity", std::string(1024, 's'), 1024, {std::string(1023, 's'), "s"}, {"トークンが長すぎる "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_scriptErrors.clear();
    ASSERT_TRUE(Load(c.text));
    EXPECT_EQ(ReadAll(script, c.capacity), c.tokens);
    EXPECT_EQ(Messages(), c.errors);
  }
}

TEST_F(TokenizerTest, QuotedTokenLeavesThePositionJustPastTheClosingQuote) {
  ASSERT_TRUE(Load("  \"a b\"X"));
  char buf[64];
  // The 3 leaves out both quotes. ReadToken accounts for them in Position itself, so callers can
  // advance by the length alone.
  EXPECT_EQ(script->ReadToken(buf, 64), 3);
  EXPECT_STREQ(buf, "a b");
  script->Position += 3;
  EXPECT_EQ(script->Position, 8);
  EXPECT_EQ(script->Data[script->Position], 'X');
}

TEST_F(TokenizerTest, LineBreaksAreCountedByLF) {
  ASSERT_TRUE(Load("a\r\nb\nc\r\rd"));
  std::vector<int> lines;
  char buf[64];
  while (script->ReadToken(buf, 64)) {
    lines.push_back(script->Line);
    script->Position += static_cast<int>(std::strlen(buf));
  }
  // "b\nc" is one token: its LF is stepped over with it, uncounted.
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(script->SkipLineBreaks(), 0);
}

TEST_F(TokenizerTest, SourceLineCopyStopsAtTheLineEndAndCutsLongLines) {
  ASSERT_TRUE(Load("first line\r\nsecond"));
  script->CopySourceLine();
  EXPECT_STREQ(script->LineText, "first line");
  EXPECT_EQ(script->LineLength, 10);

  // 1023 bytes plus the NUL is the longest line that is copied without an error.
  ASSERT_TRUE(Load(std::string(1023, 'x') + "\r\n"));
  script->CopySourceLine();
  EXPECT_EQ(std::strlen(script->LineText), 1023u);
  EXPECT_TRUE(g_scriptErrors.empty());

  ASSERT_TRUE(Load(std::string(1500, 'y')));
  script->CopySourceLine();
  EXPECT_EQ(std::strlen(script->LineText), 1023u);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"１行が１０２４文字を超えている "}));
}

TEST_F(TokenizerTest, CommentSkipsToTheCarriageReturn) {
  ASSERT_TRUE(Load("; a comment = here\r\nnext"));
  script->ReadToken(script->Token, TOKEN_SIZE);
  EXPECT_STREQ(script->Token, ";");
  // Stops on the CR instead of passing it, so the line break is still there to be counted. With no
  // CR it stops at Size.
  EXPECT_EQ(script->SkipComment(), 1);
  EXPECT_EQ(script->Data[script->Position], '\r');
  ASSERT_TRUE(Load(";no line end"));
  script->ReadToken(script->Token, TOKEN_SIZE);
  script->SkipComment();
  EXPECT_EQ(script->Position, script->Size);
}

TEST_F(TokenizerTest, AssignmentTestLooksOutsideTwoByteCharactersOnly) {
  // Whatever follows a lead byte is taken as its second half, so the = after 81 is no assignment,
  // while the one after the full pair 82 A0 is.
  struct {
    const char* text;
    bool want;
  } cases[] = {
      {"A=1", true}, {"\x82\xa0=1", true}, {"\x81=", false}, {"abc", false}, {"\x82", false}, {"x\x82", false},
  };
  for (auto c : cases) EXPECT_EQ(CScript::HasAssignment(c.text), c.want) << c.text;
  // A lead byte right before the end stands alone.
  EXPECT_EQ(CScript::CharLength("\x82"), 1);
  EXPECT_EQ(CScript::CharLength("\x82\xa0"), 2);
  EXPECT_EQ(CScript::CharLength("a"), 1);
}
