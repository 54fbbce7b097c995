// The settings file is not built yet: the variables keep their defaults and
// nothing is read or written.
#include "app/main_form.h"
#include "app/settings.h"

uint8_t SystemNoActive = 0;
int32_t DisplayRefresh = -1;
int32_t DisplayFullType = 0;
int32_t MouseType = 0;
char MouseName[256] = "";
uint8_t BgmAllBgm = 0;
// "プライマリ サウンド ドライバ" in Shift-JIS.
char SystemSound[1024] = "\x83\x76\x83\x89\x83\x43\x83\x7D\x83\x8A \x83\x54\x83\x45\x83\x93\x83\x68 \x83\x68\x83\x89\x83\x43\x83\x6F";

static int SettingsFileNotBuiltYet() { return 1; }

int TMainForm::LoadSettings() { return SettingsFileNotBuiltYet(); }
bool TMainForm::SaveSettings() { return SettingsFileNotBuiltYet() == 0; }
