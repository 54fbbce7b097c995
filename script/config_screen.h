// The in-game config screen's layout data and value rules.
#pragma once
#include <cstdint>

class CScript;

// The page shown (0 first, 1 second); kept between openings.
extern int32_t ConfigPage;

struct ConfigPlace {
  int32_t x, y;
};
// Per character row (the CharaVoices record of the same index): the voice
// switch's mark, the volume track (170 wide) and the sample button. Each list
// ends with (-1, -1).
extern const ConfigPlace ConfigCharaMarkPlaces[];
extern const ConfigPlace ConfigCharaSliderPlaces[];
extern const ConfigPlace ConfigCharaSamplePlaces[];
// Rows shown: up to the end of the lists, and only for named records, whose
// settings the settings file keeps.
int ConfigCharaRows();

enum {
  CONFIG_SLIDER_SPEED,
  CONFIG_SLIDER_WINDOW_ALPHA,
  CONFIG_SLIDER_READ_LUMI,
  CONFIG_SLIDER_READ_LUMI2,
  CONFIG_SLIDER_AUTO_WAIT,
  CONFIG_SLIDER_SKIP_WAIT,
  CONFIG_SLIDER_CHARA_VOLUME,
};
// The setting a slider's knob place p gives (p 0..255; characters 0..169).
int32_t ConfigSliderValue(int slider, int32_t p);

void BuildConfigScreen(CScript& script, int32_t page);
void BuildConfigPage1();
void BuildConfigPage2();
