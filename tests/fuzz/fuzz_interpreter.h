// The interpreter the script fuzz targets share: an offscreen Qt application,
// script errors dropped, and one CScript for the run.
#pragma once
#include <QApplication>
#include <cstdlib>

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
