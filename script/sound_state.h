// Sound state that lives outside the game-state record and that the frame pump
// reads: the music's loop point and whether a voice is sounding.
#pragma once
#include <cstdint>

constexpr int BGM_LOOP_COUNT = 21;  // 20 settable records and the "NULL" end mark
constexpr int BGM_LOOP_NAME_SIZE = 64;

struct tagBGM_LOOP {
  char Name[BGM_LOOP_NAME_SIZE];
  uint32_t Position;  // bytes into the music as loaded
};

// Set by bgm_loop_set; a load does not bring it back, the script sets it up.
extern tagBGM_LOOP BgmLoopTable[BGM_LOOP_COUNT];

// While set, music that stops is played once more from BgmLoopPosition.
extern uint8_t BgmLoopActive;
extern uint32_t BgmLoopPosition;

// Arms (use 1) or disarms the loop point of the music `name`: the position is
// the first record of that name (any ASCII letter case), else 0.
void LookupBgmLoop(int use, const char* name);

// Frames over which a speaker pan moves the screen; 0 or less means 20.
extern int32_t PanFrames;

// Whether any of the ten voice channels is playing.
bool AnyVoiceChannelPlays();
