// The table of functions the MIDI module (kaleno_midi.so, FluidSynth) hands the
// program. Plain C types only: the module and the program are built apart.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define KALENO_MIDI_MODULE "kaleno_midi.so"
#define KALENO_MIDI_ENTRY "kaleno_midi_backend"
// Raised whenever the table below changes shape.
#define KALENO_MIDI_ABI 1u

struct KalenoMidiBackend {
  uint32_t abi;
  // A synthesiser at `rate` with the soundfont loaded; null with the reason
  // (NUL-terminated, cut to `capacity`).
  void* (*create)(double rate, const char* soundFont, char* error, size_t capacity);
  void (*destroy)(void* synth);
  // Ends what plays (its notes cut) and starts the file from its beginning.
  int (*play)(void* synth, const uint8_t* bytes, size_t size);
  void (*stop)(void* synth);
  int (*is_playing)(void* synth);
  // `frames` interleaved stereo frames of what plays, in -1..1; 0 when nothing
  // plays or the synthesiser failed (`out` is then left as it was).
  int (*render)(void* synth, float* out, uint32_t frames);
};

// The module's one export: its KalenoMidiBackend. Typed as the loader calls
// it, since a call through a pointer of another type is undefined.
extern "C" const void* kaleno_midi_backend();
