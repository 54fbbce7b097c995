// The input player of whole-program runs, in-process: what it sends and in
// which pass of the event loop each event comes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/input_script.h"
#include "fixtures/qt_app.h"
#include "fixtures/temp_dir.h"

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

// A hold keeps the later events back until it is met, and their times then
// count from that moment: "wait@" a wait for the player begun since the event
// before came (even before the hold's own time), "after@" a file.
TEST(InputScript, HoldsKeepTheRestBackUntilMet) {
  EnsureQtApp();
  TempDir dir("input-script-holds");
  EnterAsProgramFolder(dir.Path());
  Recorder w;
  uint32_t waits = 0;
  setenv("KALENO_INPUT", "0:key@A,300:wait@,0:key@B,0:wait@,0:key@C,0:after@ready.flag,200:key@D", 1);
  InstallInputScriptFromEnvironment(&w, [&waits] { return waits; });
  unsetenv("KALENO_INPUT");
  w.PumpUntil(1, 5000);
  ASSERT_EQ(w.Keys(), "A");
  ++waits;
  w.PumpUntil(2, 5000);
  ASSERT_EQ(w.Keys(), "AB");
  EXPECT_GE(MsBetween(w.got[0], w.got[1]), 300 - kLatenessLetPass);

  w.PumpUntil(3, 500);
  EXPECT_EQ(w.Keys(), "AB") << "no wait has begun since B";
  ++waits;
  w.PumpUntil(3, 5000);
  ASSERT_EQ(w.Keys(), "ABC");

  w.PumpUntil(4, 500);
  EXPECT_EQ(w.Keys(), "ABC") << "no file yet";
  std::ofstream(dir.Path() + "/ready.flag") << "";
  const auto written = Clock::now();
  w.PumpUntil(4, 5000);
  ASSERT_EQ(w.Keys(), "ABCD");
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(w.got[3].at - written).count(), 200);
}
