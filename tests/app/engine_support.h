// The engine in-process on a real main form: its dialogs, a display without a
// device, the sprites, a sound device with its channels, the message fonts and
// the interpreter, as start-up makes them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "app/main_form.h"
#include "dialogs/forms.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "script/script.h"
#include "sound/ds.h"

inline void StartEngine(TMainForm* form) {
  MainForm = form;
  CreateDialogForms();
  Display = new CDIB;
  ASSERT_TRUE(Display->Init(nullptr, true));
  CreateSprites();
  SoundDevice = new CDS;
  ASSERT_TRUE(SoundDevice->Open(nullptr, DSSCL_PRIORITY, 2, 44100, 16));
  for (int i = 0; i < CHANNEL_COUNT; ++i) Channels[i] = new CDSB(i);
  form->BuildMessageFonts();
  Script = new CScript;
}

// The form's end takes the rest down with it.
inline void StopEngine(TMainForm* form) {
  DestroyDialogForms();
  form->FormDestroy();
  MainForm = nullptr;
  delete form;
}

// Runs the loaded script up to its next click wait ("ret"), which it leaves.
inline void RunToWait() {
  auto atWait = [] {
    int32_t p = Script->Position;
    while (p < Script->Size && std::strchr("\r\n \t", Script->Data[p])) ++p;
    return std::memcmp(Script->Data + p, "ret", 3) == 0;
  };
  while (Script->Position < Script->Size && !atWait()) ASSERT_EQ(Script->ExecuteStatement(), 1);
}
