/*
 * Logs drawn characters and boxes through hooks that live as long as the recorder, while waits
 * land in static members because Env() hands out static functions.
 */
#include "text_support.h"

std::vector<int32_t> TextRecorder::waits;
int TextRecorder::zeroWaitAfter = -1;
int TextRecorder::skipEnds = 0;

TextRecorder::TextRecorder() {
  waits.clear();
  zeroWaitAfter = -1;
  skipEnds = 0;
  SetTextDrawHook([this](const DrawnChar& c) {
    char bytes[3] = {0, 0, 0};
    // A code above 0xFF is a two-byte character, lead byte first: 0x82A0 becomes 82 A0, then あ.
    if (c.code > 0xFF) {
      bytes[0] = static_cast<char>(c.code >> 8);
      bytes[1] = static_cast<char>(c.code & 0xFF);
    } else {
      bytes[0] = static_cast<char>(c.code);
    }
    placed.push_back({SjisToUtf8(bytes), c.x, c.y, c.ruby});
  });
  SetBoxHook([this](const BoxRecord& r) {
    boxes.push_back(r.text);
    return IDOK;
  });
}

TextRecorder::~TextRecorder() {
  // Both hooks captured this, so neither may outlive it.
  SetTextDrawHook(nullptr);
  SetBoxHook(nullptr);
}

void TextRecorder::Wait(int32_t* wait) {
  waits.push_back(*wait);
  // The current call is already counted, so 1 zeroes the first wait.
  if (zeroWaitAfter >= 0 && static_cast<int>(waits.size()) >= zeroWaitAfter) *wait = 0;
}

void TextRecorder::EndSkip() { ++skipEnds; }

TextEnvironment TextRecorder::Env() const {
  TextEnvironment env;
  env.style = TextStyle();
  env.style.fontRim = 1;
  env.rubyFont = LogicalFont{SJ("ＭＳ ゴシック"), 14, 400, false};
  env.wait = &TextRecorder::Wait;
  env.endSkip = &TextRecorder::EndSkip;
  return env;
}
