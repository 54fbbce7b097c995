/*
 * Defines the storage for the switches that the header declares extern.
 */
#include "script/debug_flags.h"

uint8_t DebugIgnoreBranches = 0;
uint8_t DebugAutoSelect = 0;
uint8_t DebugExtrasAllOn = 0;
uint8_t DebugMakeTempData = 0;
uint8_t DebugVoiceCheck = 0;
uint8_t DebugBackgroundOff = 0;
int32_t DebugSkipToLine = 0;
