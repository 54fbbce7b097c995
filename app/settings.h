// Setting variables: one global per settings-file key.
#pragma once
#include <cstdint>

extern uint8_t SystemNoActive;
extern int32_t DisplayRefresh;
extern int32_t DisplayFullType;
extern int32_t MouseType;
extern char MouseName[256];
extern uint8_t BgmAllBgm;
extern char SystemSound[1024];
