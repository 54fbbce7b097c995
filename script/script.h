// CScript: the script interpreter and its one instance.
#pragma once
#include <cstdint>

struct tagSAVE_DATA;

class CScript {
 public:
  CScript();
  ~CScript();

  // Loads "scr\<name>.scr" (or the archive entry) into the interpreter.
  bool LoadScript(const char* path, tagSAVE_DATA* record, bool topScript);
  // Runs one statement: 1 to go on, 0 to end the program.
  int ExecuteStatement();
  // One pass of a wait loop: messages, sound, input. False when the loop must end.
  bool PumpFrame();
  void PresentFrame();
  void SetAutoMode(bool on);
  void SetSkipMode(bool on);

  uint8_t FastForward = 0;
  uint8_t ActivationNotice = 0;
  // Set while PumpFrame runs; the frame timer does not re-enter it.
  bool PumpRunning = false;
  bool Loaded = false;
};

extern CScript* Script;
