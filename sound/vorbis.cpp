#include "sound/vorbis.h"

#include "platform/acm.h"
#include "platform/clock.h"

CVorbis* VorbisCodec = nullptr;

CVorbis::~CVorbis() { Release(); }

bool CVorbis::Load(const char* moduleName) {
  Unregister();
  module_ = AcmBuiltinDriverProc(moduleName);
  if (!module_) return false;
  // As with a codec module, the add and the open are not checked.
  AcmDriverAdd(&driverId_, module_, 0, ACM_DRIVERADDF_FUNCTION);
  AcmDriverOpen(&driver_, driverId_);
  return true;
}

void CVorbis::Release() {
  Unregister();
  SleepMs(100);
}

void CVorbis::Unregister() {
  if (driver_) AcmDriverClose(driver_);
  driver_ = nullptr;
  if (driverId_) AcmDriverRemove(driverId_);
  driverId_ = nullptr;
  module_ = nullptr;
}
