/*
 * Checks how Shift-JIS message text is turned into placed characters, and the helpers for names,
 * brackets and lead bytes that go with it. Most tests build a Layout, which ties a text buffer, a
 * page and a recorder together, and run LayOutMessage on it. They then compare three results: the
 * characters and message boxes recorded, the end position and indent column written back into the
 * message, and the text buffer, which the layout may alter. A second run on the same Layout
 * therefore starts from what the first one left. The recorder's wait data is static and the
 * bracket sets are global, so tests that change them have to set or restore them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "text_support.h"

namespace {

using Placed = TextRecorder::Placed;

// The message keeps a pointer to the text, so the buffer has to outlive it. Columns are counted in
// full-width cells of `advance` pixels. The line height is set to 36 for every advance, yet the
// table below expects 72-pixel lines at advance 42.
MessageText Message(char* text, int cols, int lines, bool autoIndent, int advance = 28) {
  MessageText m;
  m.text = text;
  m.font = Gothic(advance);
  m.advance = advance;
  m.lineHeight = 36;
  m.columns = cols;
  m.lines = lines;
  m.autoIndent = autoIndent ? 1 : 0;
  return m;
}

// The tests spell their text in UTF-8, while the layout works on Shift-JIS bytes.
std::string U(const char* utf8) { return Utf8ToSjis(utf8); }

// One layout run: the text (Shift-JIS) on a fresh page, with what was drawn recorded.
struct Layout {
  TextRecorder rec;
  TestPage page{256, 160};
  std::vector<char> buf;
  MessageText m;
  // Has to stay declared after rec, because members are initialised in declaration order and this
  // one is built from rec.
  TextEnvironment env;
  Layout(const std::string& sjis, int cols, int lines, bool autoIndent, int advance = 28)
      : buf(sjis.begin(), sjis.end()), env(rec.Env()) {
    // The terminator goes in before the message takes buf.data(): push_back may move the buffer
    // and would leave m.text dangling. For the same reason buf must not grow later.
    buf.push_back(0);
    m = Message(buf.data(), cols, lines, autoIndent, advance);
  }
  // By default there is no wait, no indent carried in (-1) and no shift of wrapped lines.
  bool Run(int32_t wait = 0, int32_t indent = -1, bool shift = false) {
    return LayOutMessage(m, &page.page, wait, indent, shift, env);
  }
  // Reads up to the first NUL, so a text cut by the layout shows up as shorter here.
  std::string Text() const { return SjisToUtf8(buf.data()); }
};

}  // namespace

// Where each character lands: wrapping, the hanging indent, the line-end brackets,
// control codes, half-width characters, large text.
TEST(TextLayout, PlacesCharactersByTheLineRules) {
  struct Case {
    const char* name;
    // In ruby, $r...$, characters are half a cell wide and sit 14 pixels above the line. A plus or
    // minus nudges them by 7: after あ the pen is at 28, + puts か at 35, its 14 pixels lead to 49,
    // and - brings き to 42. Bytes such as the x there are ignored.
    const char* text;
    int cols, lines;
    bool autoIndent, shift;
    int indent, advance;
    // Pixel positions. In the first case the bracket sets indent column 0, and あ and い follow at
    // 28 and 56. The last column, 84, is open only to closing brackets, so う wraps and the shift
    // starts it at 28 instead of 0. The closing bracket then fits at 84.
    std::vector<Placed> expected;
    // Where the pen stands afterwards, and the indent column in force, -1 for none. In the first
    // case the closing bracket fills the fourth column, so the pen has already gone on to (0, 72).
    int endX, endY, endIndent;
  } cases[] = {
      {"opening bracket sets the indent; wrapped line shifted right of it", "「あいうえ」", 4, 3, true, true, -1, 28,
       {{"「", 0, 0}, {"あ", 28, 0}, {"い", 56, 0}, {"う", 28, 36}, {"え", 56, 36}, {"」", 84, 36}},
       0, 72, 0},
      {"without shift the wrapped line starts on the indent column", "「あいうえ」", 4, 3, true, false, -1, 28,
       {{"「", 0, 0}, {"あ", 28, 0}, {"い", 56, 0}, {"う", 0, 36}, {"え", 28, 36}, {"」", 56, 36}},
       84, 36, 0},
      {"closing bracket stays in the last column, the line feed after the wrap is no blank line", "あい」\nえ", 3, 3,
       true, false, -1, 28, {{"あ", 0, 0}, {"い", 28, 0}, {"」", 56, 0}, {"え", 0, 36}}, 28, 36, -1},
      {"any other character goes to the next line", "あいうえ", 3, 3, true, false, -1, 28,
       {{"あ", 0, 0}, {"い", 28, 0}, {"う", 0, 36}, {"え", 28, 36}}, 56, 36, -1},
      {"without auto-indent the last column takes anything", "あいう\nえ", 3, 3, false, false, -1, 28,
       {{"あ", 0, 0}, {"い", 28, 0}, {"う", 56, 0}, {"え", 0, 36}}, 28, 36, -1},
      {"brackets open no indent without auto-indent", "「あいう", 3, 3, false, false, -1, 28,
       {{"「", 0, 0}, {"あ", 28, 0}, {"い", 56, 0}, {"う", 0, 36}}, 28, 36, -1},
      {"half-width characters take half a cell and run past the last column", "abcdefg", 3, 3, true, false, -1, 28,
       {{"a", 0, 0}, {"b", 14, 0}, {"c", 28, 0}, {"d", 42, 0}, {"e", 56, 0}, {"f", 70, 0}, {"g", 84, 0}}, 98, 0,
       -1},
      {"spaces move half a cell, the full-width space a cell, neither drawn", "a b　c", 8, 3, true, false, -1, 28,
       {{"a", 0, 0}, {"b", 28, 0}, {"c", 70, 0}}, 84, 0, -1},
      {"backslash codes: n and N break, a space is nothing", "あ\\nい\\Nう\\ え", 8, 4, true, false, -1, 28,
       {{"あ", 0, 0}, {"い", 0, 36}, {"う", 0, 72}, {"え", 28, 72}}, 56, 72, -1},
      {"line breaks keep the indent, CR is skipped", "「あ\r\nい", 8, 3, true, false, -1, 28,
       {{"「", 0, 0}, {"あ", 28, 0}, {"い", 0, 36}}, 28, 36, 0},
      {"a dollar before another letter shows that letter", "$xあ$", 8, 3, true, false, -1, 28,
       {{"x", 0, 0}, {"あ", 14, 0}}, 42, 0, -1},
      {"advance 42 uses 72-pixel lines", "あ\nい", 8, 3, true, false, -1, 42, {{"あ", 0, 0}, {"い", 0, 72}}, 42, 72,
       -1},
      {"an indent carried in: new lines start there", "あ\nい", 8, 3, false, false, 1, 28,
       {{"あ", 0, 0}, {"い", 28, 36}}, 56, 36, 1},
      {"ruby above the following text, the pen stays", "$rかん$漢", 8, 3, true, false, -1, 28,
       {{"か", 0, -14, true}, {"ん", 14, -14, true}, {"漢", 0, 0}}, 28, 0, -1},
      {"ruby nudges and ignored bytes", "あ$r+か-xき$い", 8, 3, true, false, -1, 28,
       {{"あ", 0, 0}, {"か", 35, -14, true}, {"き", 42, -14, true}, {"い", 28, 0}}, 56, 0, -1},
      {"ruby reaching the last column goes on a line lower from the start", "$rかなかな$", 2, 3, true, false, -1, 28,
       {{"か", 0, -14, true}, {"な", 14, -14, true}, {"か", 0, 22, true}, {"な", 14, 22, true}}, 0, 0, -1},
      {"ruby at the indent column moves right of it, as the shifted text does", "「あ\n$rか$い", 8, 3, true, true,
       -1, 28, {{"「", 0, 0}, {"あ", 28, 0}, {"か", 28, 22, true}, {"い", 28, 36}}, 56, 36, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout l(U(c.text), c.cols, c.lines, c.autoIndent, c.advance);
    ASSERT_TRUE(l.Run(0, c.indent, c.shift));
    EXPECT_EQ(l.rec.placed, c.expected);
    EXPECT_EQ(l.m.textEndX, c.endX);
    EXPECT_EQ(l.m.textEndY, c.endY);
    EXPECT_EQ(l.m.indentColumn, c.endIndent);
    // None of these texts is reported as an error, not even the unknown letter after a dollar,
    // whereas an unknown letter after a backslash brings up a box.
    EXPECT_TRUE(l.rec.boxes.empty());
  }
}

TEST(TextLayout, PositionIsAddedAndNoTargetLaysNothingOut) {
  Layout l(U("あい"), 8, 2, true);
  l.m.x = 100;
  l.m.y = 50;
  // A value no layout would leave here, which shows that a call without a target does not touch
  // the message.
  l.m.textEndX = -5;
  // The casts choose between the two overloads; a bare nullptr would be ambiguous.
  EXPECT_FALSE(LayOutMessage(l.m, static_cast<const TextTarget*>(nullptr), 0, -1, false, l.env));
  EXPECT_FALSE(LayOutMessage(l.m, static_cast<const TextPage*>(nullptr), 0, -1, false, l.env));
  EXPECT_TRUE(l.rec.placed.empty());
  EXPECT_EQ(l.m.textEndX, -5);
  ASSERT_TRUE(l.Run());
  EXPECT_EQ(l.rec.placed, (std::vector<Placed>{{"あ", 100, 50}, {"い", 128, 50}}));
  // Two cells of 28 from the start at 100 give 156.
  EXPECT_EQ(l.m.textEndX, 156);
  EXPECT_EQ(l.m.textEndY, 50);
}

TEST(TextLayout, WaitsAfterEveryFullWidthCharacter) {
  struct Case {
    const char* name;
    const char* text;
    int32_t wait;
    // The number of waits after which the recorder sets the wait to 0, as a click would; -1 means
    // never. With 2, four characters record 3, 3, 0, 0.
    int zeroAfter;
    std::vector<int32_t> waits;
  } cases[] = {
      {"half-width characters, spaces and the full-width space do not wait; brackets do", "「あa い　う」", 5, -1,
       {5, 5, 5, 5, 5}},
      {"a click (the wait set to 0) shows the rest at once; the callback still comes", "あいうえ", 3, 2,
       {3, 3, 0, 0}},
      {"$n drops the wait for the rest of the text", "あ$nいう", 4, -1, {4, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout l(U(c.text), 20, 2, true);
    // Static in the recorder, so it is written before every run, -1 included; otherwise a case
    // would inherit the value of the one before.
    TextRecorder::zeroWaitAfter = c.zeroAfter;
    ASSERT_TRUE(l.Run(c.wait));
    EXPECT_EQ(TextRecorder::waits, c.waits);
  }
}

// A picture target is locked around each character only, so the wait after it may
// present the picture; a character whose lock fails is skipped, the layout goes on.
namespace {
struct LockedPicture {
  TestPage page{128, 64};
  // `locks` counts attempts, failed ones included. A failEvery of 0 means no lock fails, and it is
  // tested first because a remainder by 0 is undefined.
  int locks = 0, unlocks = 0, failEvery = 0;
  bool locked = false;
  // The wait callback gets no context pointer, so it finds the picture under test through this.
  static LockedPicture* current;
  static bool Lock(void* ctx, TextPage* out) {
    auto* self = static_cast<LockedPicture*>(ctx);
    ++self->locks;
    if (self->failEvery && self->locks % self->failEvery == 0) return false;
    self->locked = true;
    *out = self->page.page;
    return true;
  }
  static void Unlock(void* ctx) {
    auto* self = static_cast<LockedPicture*>(ctx);
    ++self->unlocks;
    self->locked = false;
  }
  // Runs between characters; a lock still held at this point would keep the picture from being
  // presented.
  static void Wait(int32_t*) { EXPECT_FALSE(current->locked); }
};
LockedPicture* LockedPicture::current = nullptr;
}  // namespace

TEST(TextLayout, PictureTargetsAreLockedPerCharacter) {
  TextRecorder rec;
  LockedPicture pic;
  LockedPicture::current = &pic;
  TextTarget target;
  target.lock = &LockedPicture::Lock;
  target.unlock = &LockedPicture::Unlock;
  target.context = &pic;
  TextEnvironment env = rec.Env();
  env.wait = &LockedPicture::Wait;
  SjisText text("あいう");
  MessageText m = Message(text.data(), 8, 2, true);
  ASSERT_TRUE(LayOutMessage(m, &target, 1, -1, false, env));
  // Three characters make three lock and unlock pairs, rather than one pair around the whole text.
  EXPECT_EQ(pic.locks, 3);
  EXPECT_EQ(pic.unlocks, 3);
  EXPECT_FALSE(pic.page.Empty(0, 0, 84, 64));

  // Every second lock fails: "い" is missing, "あ" and "う" are there.
  LockedPicture failing;
  failing.failEvery = 2;
  // Both this pointer and the target's context must move to the new picture, or the wait check
  // would go on looking at the first one.
  LockedPicture::current = &failing;
  target.context = &failing;
  SjisText text2("あいう");
  m = Message(text2.data(), 8, 2, true);
  ASSERT_TRUE(LayOutMessage(m, &target, 1, -1, false, env));
  EXPECT_EQ(failing.locks, 3);
  // A failed lock must not be followed by an unlock, so three attempts with one failure leave two.
  EXPECT_EQ(failing.unlocks, 2);
  EXPECT_FALSE(failing.page.Empty(0, 0, 28, 64));
  EXPECT_TRUE(failing.page.Empty(28, 0, 56, 64));
  EXPECT_FALSE(failing.page.Empty(56, 0, 84, 64));
  // The skipped character still takes its cell: the pen ends at 3 x 28 = 84 and the last character
  // keeps its place.
  EXPECT_EQ(m.textEndX, 84);
}

TEST(TextLayout, CharacterLimitStopsTheText) {
  Layout l(U("あいう"), 20, 2, true);
  // Reaching the limit only stops the drawing. The buffer keeps all three characters, unlike an
  // overflow, which shortens it.
  l.m.charLimit = 2;
  ASSERT_TRUE(l.Run());
  EXPECT_EQ(l.rec.placed.size(), 2u);
  EXPECT_EQ(l.m.textEndX, 56);
  EXPECT_EQ(l.Text(), "あいう");  // no cut
}

TEST(TextLayout, OverflowCutsTheTextForGood) {
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    // With auto-indent the third column takes only a closing bracket, so う needs a second line and
    // there is just one. The buffer is cut in front of it, leaving two characters.
    Layout l(U("あいうえお"), 3, 1, true);
    l.env.style.debugMode = debug;
    ASSERT_TRUE(l.Run());
    EXPECT_EQ(l.rec.placed, (std::vector<Placed>{{"あ", 0, 0}, {"い", 28, 0}}));
    EXPECT_EQ(l.Text(), "あい");
    if (debug) {
      ASSERT_EQ(l.rec.boxes.size(), 1u);
      EXPECT_EQ(l.rec.boxes[0], "SCRIPT (1746)\nメッセージがあふれました ");
      EXPECT_EQ(TextRecorder::skipEnds, 1);
    } else {
      EXPECT_TRUE(l.rec.boxes.empty());
      EXPECT_EQ(TextRecorder::skipEnds, 0);
    }
    // Laid out again the text stops at the cut, with no second box.
    l.rec.placed.clear();
    l.rec.boxes.clear();
    // The cut text now fits, so even in debug mode nothing more is reported.
    ASSERT_TRUE(l.Run());
    EXPECT_EQ(l.rec.placed.size(), 2u);
    EXPECT_TRUE(l.rec.boxes.empty());
  }
  // Without auto-indent there is no box even in debug mode; the cut is the same.
  Layout l(U("あい\nう"), 8, 1, false);
  l.env.style.debugMode = 1;
  ASSERT_TRUE(l.Run());
  EXPECT_TRUE(l.rec.boxes.empty());
  EXPECT_EQ(l.Text(), "あい\n");
}

TEST(TextLayout, BadControlCodeIsReportedOnceAndBecomesASpace) {
  Layout l(U("あ\\qい"), 8, 2, true);
  ASSERT_TRUE(l.Run());
  ASSERT_EQ(l.rec.boxes.size(), 1u);
  EXPECT_EQ(l.rec.boxes[0], "SCRIPT (1799)\n不正な制御コード [q]");
  // The bad letter is overwritten with a space in the buffer. A backslash and a space draw nothing
  // and take no room, so い lands at 28 and the second run has nothing left to report.
  EXPECT_EQ(l.Text(), "あ\\ い");
  EXPECT_EQ(l.rec.placed, (std::vector<Placed>{{"あ", 0, 0}, {"い", 28, 0}}));
  l.rec.placed.clear();
  ASSERT_TRUE(l.Run());
  EXPECT_EQ(l.rec.boxes.size(), 1u);
  EXPECT_EQ(l.rec.placed.size(), 2u);
}

// Broken text ends where it breaks: nothing behind the terminating NUL is read.
TEST(TextLayout, TruncatedCodesEndTheText) {
  struct Case {
    const char* name;
    // The bytes 82 A0 are あ and 82 A2 are い. The lengths are passed explicitly because a string
    // built from the literal alone would stop at the embedded NUL.
    std::string bytes;  // Shift-JIS, with a NUL and more text behind it
  } cases[] = {
      {"trailing backslash", std::string("\x82\xA0\\\0\x82\xA2", 6)},
      {"lead byte at the end", std::string("\x82\xA0\x82\0\x82\xA2", 6)},
      {"unclosed ruby", std::string("\x82\xA0$r\x82\xA9\0\x82\xA2", 9)},
      {"ruby ending in a lead byte", std::string("\x82\xA0$r\x82\0\x82\xA2", 8)},
      {"lone dollar", std::string("\x82\xA0$\0\x82\xA2", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout l(c.bytes, 8, 2, true);
    ASSERT_TRUE(l.Run());
    // Must stop the test on an empty list, since front() below would be undefined.
    ASSERT_FALSE(l.rec.placed.empty());
    EXPECT_EQ(l.rec.placed.front(), (Placed{"あ", 0, 0}));
    // い stands only behind the NUL, so drawing it would mean that a code or a lead byte had
    // swallowed the terminator.
    for (const Placed& p : l.rec.placed) EXPECT_NE(p.ch, "い");
    EXPECT_TRUE(l.rec.boxes.empty());
  }
}

TEST(TextLayout, DegenerateLayoutsEnd) {
  // Zero columns, advance, line height or lines, and a line count that amounts to no limit, could
  // each keep a wrapping loop from ending. The test asks only that the layout returns; where
  // characters land is left open.
  struct Case {
    int cols, lines, advance, lineHeight;
  } cases[] = {{0, 3, 28, 36}, {1, 1000000000, 28, 36}, {8, 3, 0, 36}, {8, 3, 28, 0}, {8, 0, 28, 36}};
  for (const Case& c : cases) {
    Layout l(U("「あいうえおかきくけこ」"), c.cols, c.lines, true, c.advance);
    l.m.lineHeight = c.lineHeight;
    // The carried indent of column 5 lies beyond the width in the cases with 0 and 1 columns.
    EXPECT_TRUE(l.Run(0, 5, true));
  }
}

TEST(TextLayout, NamePlaceholdersExpandToTheHerosNames) {
  struct Case {
    const char* in;
    // Size of the output in bytes, terminator included. With 8, the name takes 4 and で 2, which
    // with the NUL makes 7; す would need 9, so it is dropped whole. With 4, the name and its NUL
    // need 5, so nothing is written but the NUL.
    size_t room;
    const char* out;
  } cases[] = {
      {"●名●「やあ、▲氏▲●名●」", 64, "太郎「やあ、山田太郎」"},
      {"名●名●●", 64, "名太郎●"},
      {"●名●です", 8, "太郎で"},  // whole characters only
      {"●名●", 4, ""},             // a name that does not fit is left out
      {"ab", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Filled with x so that a missing terminator is not hidden by zeros already in the buffer.
    std::vector<char> out(c.room, 'x');
    size_t len = ExpandNamePlaceholders(out.data(), c.room, Utf8ToSjis(c.in).c_str(), SJ("太郎"), SJ("山田"));
    EXPECT_EQ(SjisToUtf8(out.data()), c.out);
    EXPECT_EQ(len, strlen(out.data()));
  }
  // Empty names leave nothing; a lead byte at the very end is dropped.
  char out[16];
  // With both names empty the placeholder vanishes, and the lone 82 at the end has no second byte,
  // so it is not copied.
  ExpandNamePlaceholders(out, sizeof out, (Utf8ToSjis("▲氏▲あ") + "\x82").c_str(), "", "");
  EXPECT_EQ(SjisToUtf8(out), "あ");
}

TEST(TextLayout, BracketSetsFollowTheScript) {
  char savedIndent[1024], savedKinsoku[1024];
  // The bracket sets are global and other layouts depend on them, so they are put back at the end.
  memcpy(savedIndent, IndentBrackets, sizeof savedIndent);
  memcpy(savedKinsoku, KinsokuBrackets, sizeof savedKinsoku);
  // True asks about the opening brackets that set an indent, false about the closing ones allowed
  // in the last column.
  EXPECT_TRUE(IsBracket(true, SJ("「")));
  EXPECT_FALSE(IsBracket(true, SJ("」")));
  EXPECT_TRUE(IsBracket(false, SJ("」")));
  strcpy(IndentBrackets, SJ("「『（"));
  strcpy(KinsokuBrackets, SJ("」』。、"));
  EXPECT_TRUE(IsBracket(true, SJ("（")));
  EXPECT_TRUE(IsBracket(false, SJ("。")));
  // Compared two bytes at a time: a pair straddling two brackets is no bracket.
  char straddle[3] = {IndentBrackets[1], IndentBrackets[2], 0};
  EXPECT_FALSE(IsBracket(true, straddle));

  // The new sets reach the layout: 『 opens an indent at column 0 and 。 may now stand in the last
  // column at 84, so only う wraps.
  Layout l(U("『あい。う"), 4, 3, true);
  ASSERT_TRUE(l.Run());
  EXPECT_EQ(l.rec.placed, (std::vector<Placed>{{"『", 0, 0}, {"あ", 28, 0}, {"い", 56, 0}, {"。", 84, 0}, {"う", 0, 36}}));
  memcpy(IndentBrackets, savedIndent, sizeof savedIndent);
  memcpy(KinsokuBrackets, savedKinsoku, sizeof savedKinsoku);
}

TEST(TextLayout, LeadBytesAreTheEnginesOwn) {
  int leads = 0;
  for (int b = 0; b < 256; ++b) leads += IsLeadByte(static_cast<uint8_t>(b));
  // 32 values from 81 to A0 and 61 from C0 to FC, 93 in all. Standard Shift-JIS has 81 to 9F and
  // E0 to FC, so here A0 and the half-width katakana from C0 to DF are also taken as the first of
  // two bytes.
  EXPECT_EQ(leads, (0xA0 - 0x81 + 1) + (0xFC - 0xC0 + 1));
  EXPECT_TRUE(IsLeadByte(0xA0));
  EXPECT_TRUE(IsLeadByte(0xC0));
  EXPECT_FALSE(IsLeadByte(0xBF));
  EXPECT_FALSE(IsLeadByte(0xFD));
}
