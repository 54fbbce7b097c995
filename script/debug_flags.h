// Switches of the debug tools that the script engine and the graphics read.
// All start at 0; none is saved.
#pragma once
#include <cstdint>

extern uint8_t DebugIgnoreBranches;
extern uint8_t DebugAutoSelect;
extern uint8_t DebugExtrasAllOn;
extern uint8_t DebugMakeTempData;
extern uint8_t DebugVoiceCheck;
extern uint8_t DebugBackgroundOff;
// A line to fast-forward to; 0 none. A script load turns a pending target into 1.
extern int32_t DebugSkipToLine;
