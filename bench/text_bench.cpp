// Laying out a full message page of Japanese text with real glyphs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "graphics/text.h"
#include "platform/sjis.h"

namespace {

std::string PageText() {
  // Four lines of 26 columns with a bracketed speech that wraps under its indent.
  std::string utf8 =
      "「今日はいい天気ですね。こんな日には、どこか遠くへ出かけたくなります。"
      "あなたもそう思いませんか？　わたしは海が見たいです」\n"
      "彼女はそう言って、窓の外を眺めた。";
  return Utf8ToSjis(utf8);
}

void BM_LayOutFullPage(benchmark::State& state) {
  const std::string text = PageText();
  std::vector<uint8_t> pixels(1024 * 160 * 4);
  TextPage page{pixels.data(), 1024, 160, 1024 * 4};
  TextEnvironment env;
  env.style.fontRim = static_cast<int32_t>(state.range(0));
  env.rubyFont = LogicalFont{SJ("ＭＳ ゴシック"), 14, 400, false};
  const LogicalFont font{SJ("ＭＳ ゴシック"), 28, 400, false};
  std::vector<char> buf;
  for (auto _ : state) {
    buf.assign(text.begin(), text.end());
    buf.push_back(0);
    MessageText m;
    m.text = buf.data();
    m.font = &font;
    m.x = 100;
    m.y = 12;
    m.columns = 26;
    m.lines = 4;
    m.autoIndent = 1;
    LayOutMessage(m, &page, 0, -1, true, env);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LayOutFullPage)->Arg(1)->Arg(2)->ArgNames({"rim"});

}  // namespace
