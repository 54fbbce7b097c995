// The interpreter the script fuzz targets share: an offscreen Qt application,
// the debug window with its errors dropped, and one CScript for the run.
#pragma once
#include <QApplication>
#include <cstdlib>

#include "dialogs/forms.h"
#include "script/script.h"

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
    DebugForm = new TDebugForm;
    SetScriptErrorHook([](const ScriptErrorRecord&) {});
    return new CScript;
  }();
  return *s;
}
