// The settings file is not built yet: the variables keep their defaults and
// nothing is read or written.
#include "app/main_form.h"
#include "app/settings.h"

uint8_t SystemNoActive = 0;
int32_t DisplayRefresh = -1;
int32_t DisplayFullType = 0;
int32_t MouseType = 0;
char MouseName[256] = "";
uint8_t SkipEffect = 0;
uint8_t EffectClickCancel = 0;
uint8_t EffectWaitCancel = 0;
char UserName[13] = "";

static int SettingsFileNotBuiltYet() { return 1; }

int TMainForm::LoadSettings() { return SettingsFileNotBuiltYet(); }
bool TMainForm::SaveSettings() { return SettingsFileNotBuiltYet() == 0; }
