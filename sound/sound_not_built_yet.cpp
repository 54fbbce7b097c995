// Sound is not built yet: opening reports failure so start-up says so.
#include "sound/ds.h"
#include "sound/vorbis.h"

CVorbis* VorbisCodec = nullptr;
CDS* SoundDevice = nullptr;
CDSB* Channels[CHANNEL_COUNT] = {};

static bool SoundNotBuiltYet() { return false; }

bool CVorbis::Load(const char*) { return SoundNotBuiltYet(); }
bool CDS::Open(void*, int, int, int, int) { return SoundNotBuiltYet(); }
CDSB::CDSB(int) {}
void CDSB::Release() {}
void EnumSoundDevices() {}
