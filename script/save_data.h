// tagSAVE_DATA: the game-state record.
#pragma once
#include <cstdint>

struct tagSAVE_DATA {
  tagSAVE_DATA();
};

extern tagSAVE_DATA SaveData;
