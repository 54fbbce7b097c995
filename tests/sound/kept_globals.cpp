// Every test of this program puts the globals of the floors it links back as
// it found them (fixtures/kept_globals.h).
#include "fixtures/kept_globals.h"

namespace {
const bool kept = KeepAcrossTests(KeepSettingsGlobals, KeepSoundGlobals);
}  // namespace
