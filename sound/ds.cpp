/*
 * Lists the output devices, opens the one the settings name and translates between volume levels
 * and device volumes. EnumSoundDevices has to run before CDS::Open, which looks for SystemSound in
 * the list it fills. Opening remembers the master volume and Release puts it back. A device
 * failure in Open or GetVolume shows the error box and closes the device, after which IsOpen is
 * false.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/boxes.h"
#include "platform/sjis.h"
#include "settings/settings.h"
#include "sound/ds.h"

CDS* SoundDevice = nullptr;
CDSB* Channels[CHANNEL_COUNT] = {};
tagSOUND_DEVICE SoundDevices[SOUND_DEVICE_MAX];
int SoundDeviceCount = 0;

// Level 127 gives 2000 x log10(128 / 256) = -602. Level 0 departs from the formula, which would
// give -4816. The values must keep rising, because VolumeToLevel searches them from the top.
const int16_t VolumeTable[256] = {
    -10000, -4214, -3862, -3612, -3419, -3260, -3126, -3010, -2908, -2816, -2734, -2658, -2589, -2524, -2464, -2408,
    -2356, -2306, -2259, -2214, -2172, -2132, -2093, -2056, -2021, -1987, -1954, -1922, -1892, -1862, -1834, -1806,
    -1779, -1754, -1728, -1704, -1680, -1657, -1634, -1612, -1591, -1570, -1550, -1530, -1510, -1491, -1472, -1454,
    -1436, -1419, -1401, -1384, -1368, -1352, -1336, -1320, -1305, -1290, -1275, -1260, -1246, -1232, -1218, -1204,
    -1191, -1177, -1164, -1151, -1139, -1126, -1114, -1102, -1090, -1078, -1066, -1055, -1043, -1032, -1021, -1010,
    -1000, -989, -978, -968, -958, -947, -937, -928, -918, -908, -898, -889, -880, -870, -861, -852,
    -843, -834, -825, -816, -808, -799, -791, -782, -774, -766, -758, -750, -742, -734, -726, -718,
    -710, -703, -695, -688, -680, -673, -665, -658, -651, -644, -637, -630, -623, -616, -609, -602,
    -595, -589, -582, -575, -569, -562, -556, -549, -543, -537, -530, -524, -518, -512, -506, -500,
    -494, -488, -482, -476, -470, -464, -459, -453, -447, -441, -436, -430, -425, -419, -414, -408,
    -403, -397, -392, -387, -382, -376, -371, -366, -361, -356, -350, -345, -340, -335, -330, -325,
    -321, -316, -311, -306, -301, -296, -292, -287, -282, -277, -273, -268, -264, -259, -254, -250,
    -245, -241, -236, -232, -228, -223, -219, -214, -210, -206, -201, -197, -193, -189, -185, -180,
    -176, -172, -168, -164, -160, -156, -152, -148, -144, -140, -136, -132, -128, -124, -120, -116,
    -112, -108, -104, -101, -97, -93, -89, -86, -82, -78, -74, -71, -67, -63, -60, -56,
    -52, -49, -45, -42, -38, -35, -31, -28, -24, -21, -17, -14, -10, -7, -3, 0,};

namespace {
bool g_directSoundErrorShown = false;
}

// The flag is shared by the device and all channels, so a chain of failures shows a single box.
// `owner` only decides whether the box belongs to the main window.
void ShowDirectSoundError(void* owner) {
  if (g_directSoundErrorShown) return;
  g_directSoundErrorShown = true;
  ShowMessageBox(owner ? BoxOwner::MainWindow : BoxOwner::None,
                 SJ("サウンドバッファーを喪失しました\nゲームを再起動して下さい"), "DirectSound Error", MB_OK);
}

void ResetDirectSoundErrorForTests() { g_directSoundErrorShown = false; }

// A null identifier is kept apart from an empty one through hasIdentifier, so that Open can pass
// null on again. Descriptions longer than the field are cut, always with a terminator.
bool EnumSoundDeviceCallback(const char* identifier, const char* description) {
  if (SoundDeviceCount >= SOUND_DEVICE_MAX) return false;
  tagSOUND_DEVICE& d = SoundDevices[SoundDeviceCount++];
  d.hasIdentifier = identifier != nullptr;
  d.identifier = identifier ? identifier : "";
  snprintf(d.description, sizeof d.description, "%s", description ? description : "");
  d.used = 1;
  return true;
}

void EnumSoundDevices() {
  for (tagSOUND_DEVICE& d : SoundDevices) d = tagSOUND_DEVICE{};
  SoundDeviceCount = 0;
  EnumerateAudioDevices(EnumSoundDeviceCallback);
}

// ---- device ----

CDS::~CDS() { Release(); }

// The first entry whose description equals SystemSound wins. Without a match, or when the match
// has no identifier, Create gets null. The steps stop at the first failure; volumeSaved_ is then
// still false, so Release does not write back a volume that was never read.
bool CDS::Open(void* owner, int cooperativeLevel, int channels, int rate, int bits) {
  Release();
  owner_ = owner;
  const char* id = nullptr;
  for (int i = 0; i < SoundDeviceCount && i < SOUND_DEVICE_MAX; ++i) {
    if (!SoundDevices[i].used || strcmp(SoundDevices[i].description, SystemSound) != 0) continue;
    if (SoundDevices[i].hasIdentifier) id = SoundDevices[i].identifier.c_str();
    break;
  }
  device_ = AudioDevice::Create(id);
  bool ok = device_ && device_->SetCooperativeLevel(owner, cooperativeLevel) &&
            (primary_ = device_->CreatePrimaryBuffer(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME)) &&
            device_->SetPrimaryFormat(channels, rate, bits) && device_->GetMasterVolume(&savedVolume_);
  if (!ok) {
    ShowDirectSoundError(owner_);
    Release();
    return false;
  }
  volumeSaved_ = true;
  return true;
}

// The volume has to be restored before the device goes. The channels' buffers are not touched
// here.
void CDS::Release() {
  if (device_) {
    if (primary_ && volumeSaved_) device_->SetMasterVolume(savedVolume_);
    device_->Release();
  }
  device_ = nullptr;
  primary_ = false;
  volumeSaved_ = false;
}

void CDS::SetVolume(int level) {
  if (!IsOpen()) return;
  device_->SetMasterVolume(VolumeTable[std::clamp(level, 0, 255)]);
}

// A result of 0 can mean a silent level, a closed device or a failed query; the last also closes
// the device.
int CDS::GetVolume() {
  if (!IsOpen()) return 0;
  int32_t volume;
  if (!device_->GetMasterVolume(&volume)) {
    ShowDirectSoundError(owner_);
    Release();
    return 0;
  }
  return VolumeToLevel(volume);
}

// Rounds down between entries: -600 gives level 127 (-602), since level 128 (-595) is already
// louder. Anything below -4214 gives 0.
int CDS::VolumeToLevel(int32_t volume) {
  for (int level = 255; level > 0; --level)
    if (VolumeTable[level] <= volume) return level;
  return 0;
}
