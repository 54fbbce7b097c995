// The interpreter the script fuzz targets share: an offscreen Qt application,
// script errors dropped, and one CScript for the run.
#pragma once
#include <QApplication>
#include <cstdlib>

#include "script/input_words.h"
#include "script/script.h"
#include "settings/host.h"

inline CScript& FuzzInterpreter() {
  static int argc = 1;
  static char arg0[] = "fuzz";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  (void)app;
  static CScript* s = [] {
    SetScriptErrorHook([](const ScriptErrorRecord&) {});
    return new CScript;
  }();
  return *s;
}

// The clock of the script fuzz targets: each sleep is a frame at which the
// player clicks, so that waits for input end. After `budget` frames the
// program is told to end; a wait still going `grace` frames later aborts.
struct FuzzFrames {
  static inline int64_t now = 0;
  static inline int frames = 0, budget = 0, grace = 0;
  static int64_t Now() { return now; }
  static void Sleep(int64_t ms) {
    now += ms > 0 ? ms : 1;
    ++frames;
    InputPressedMask |= INPUT_DECIDE;
    InputHeldMask |= INPUT_DECIDE;
    if (frames == budget && MainForm) MainForm->Terminating = 1;
    if (frames > budget + grace) std::abort();
  }
  // Runs statements until `statements` ran, one ended the program or the
  // program was told to end; aborts on a statement that outlives the end.
  static void Run(CScript& s, int statements) {
    for (int i = 0; i < statements && !MainForm->Terminating; ++i) {
      const int before = frames;
      if (!s.ExecuteStatement()) break;
      if (frames - before > budget + grace) std::abort();
    }
  }
};
