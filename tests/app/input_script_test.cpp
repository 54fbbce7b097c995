// The input player of whole-program runs, in-process: what it sends and in
// which pass of the event loop each event comes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/input_script.h"
#include "fixtures/qt_app.h"

namespace {
using Clock = std::chrono::steady_clock;

struct Got {
  char key;
  int pass;
  Clock::time_point at;
};

// Keeps the letters typed at it with the pass of the event loop they came in.
class Recorder : public QWidget {
 public:
  std::vector<Got> got;
  int pass = 0;

  // One pass at a time, as the game's frames run them, until `count` letters
  // have come or `ms` have gone.
  void PumpUntil(size_t count, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < count && Clock::now() < end) {
      ++pass;
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::string Keys() const {
    std::string s;
    for (const Got& g : got) s += g.key;
    return s;
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    got.push_back({char(e->key()), pass, Clock::now()});
  }
};

// How late an event may come without moving the ones after it.
constexpr int64_t kLatenessLetPass = 50;

int64_t MsBetween(const Got& a, const Got& b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b.at - a.at).count();
}
}  // namespace

// A program held up past the times of several events gets them one to a pass
// of its event loop, in order, and the rest of the list as far apart as
// written rather than early to make up.
TEST(InputScript, AProgramHeldUpGetsTheEventsApart) {
  EnsureQtApp();
  Recorder w;
  setenv("KALENO_INPUT", "100:key@A,120:key@B,140:key@C,440:key@D", 1);
  InstallInputScriptFromEnvironment(&w);
  unsetenv("KALENO_INPUT");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  w.PumpUntil(4, 5000);
  ASSERT_EQ(w.Keys(), "ABCD");
  for (size_t i = 1; i < w.got.size(); ++i) EXPECT_LT(w.got[i - 1].pass, w.got[i].pass) << w.got[i].key;
  EXPECT_GE(MsBetween(w.got[0], w.got[3]), 340 - kLatenessLetPass);
}
