// kaleno_midi.so: General MIDI through FluidSynth. The program keeps the lock
// between its engine and its mixer; nothing here is called from two threads at once.
#include <fluidsynth.h>

#include <cstdio>
#include <initializer_list>

#include "platform/backends/midi_backend.h"

namespace {
// The destructor frees in the reverse of the order Create builds in, because the player uses the
// synthesiser and the synthesiser its settings. Null members are passed over, so Create can delete
// a half-built one from any of its failures.
struct Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;

  ~Synth() {
    if (player) delete_fluid_player(player);
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }
};

// Deleting the player alone would leave its last notes sounding, so every channel (-1) is silenced
// as well. Without a player there is nothing to cut.
void StopPlayer(Synth* s) {
  if (!s->player) return;
  fluid_player_stop(s->player);
  delete_fluid_player(s->player);
  s->player = nullptr;
  fluid_synth_all_sounds_off(s->synth, -1);
}

void* Create(double rate, const char* soundFont, char* error, size_t capacity) {
  auto fail = [&](Synth* s, const char* why, const char* what) -> void* {
    if (error && capacity) std::snprintf(error, capacity, "%s%s", why, what);
    delete s;
    return nullptr;
  };
  // The synthesiser would otherwise write its complaints to the terminal.
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    fluid_set_log_function(level, nullptr, nullptr);
  Synth* s = new Synth;
  s->settings = new_fluid_settings();
  if (!s->settings) return fail(s, "The synthesiser cannot start", "");
  fluid_settings_setnum(s->settings, "synth.sample-rate", rate);
  fluid_settings_setint(s->settings, "synth.cpu-cores", 1);
  // The player counts time in rendered samples, not by the system clock: the music advances only
  // as Render is called.
  fluid_settings_setstr(s->settings, "player.timing-source", "sample");
  s->synth = new_fluid_synth(s->settings);
  if (!s->synth) return fail(s, "The synthesiser cannot start", "");
  if (fluid_synth_sfload(s->synth, soundFont, 1) == FLUID_FAILED)
    return fail(s, "The soundfont cannot be loaded: ", soundFont);
  return s;
}

void Destroy(void* synth) { delete static_cast<Synth*>(synth); }

int Play(void* synth, const uint8_t* bytes, size_t size) {
  Synth* s = static_cast<Synth*>(synth);
  StopPlayer(s);
  fluid_player_t* p = new_fluid_player(s->synth);
  // The old player is already gone, so a file that fails here leaves silence and IsPlaying at 0.
  if (!p || fluid_player_add_mem(p, bytes, size) != FLUID_OK || fluid_player_play(p) != FLUID_OK) {
    if (p) delete_fluid_player(p);
    return 0;
  }
  s->player = p;
  return 1;
}

void Stop(void* synth) { StopPlayer(static_cast<Synth*>(synth)); }

int IsPlaying(void* synth) {
  Synth* s = static_cast<Synth*>(synth);
  return s->player && fluid_player_get_status(s->player) == FLUID_PLAYER_PLAYING;
}

int Render(void* synth, float* out, uint32_t frames) {
  Synth* s = static_cast<Synth*>(synth);
  if (!s->player) return 0;
  // Left and right share one buffer, at offsets 0 and 1 with a step of 2: frame 3 lands in out[6]
  // and out[7]. A file that has run out keeps its player, so its last notes can still ring out
  // here.
  return fluid_synth_write_float(s->synth, int(frames), out, 0, 2, out, 1, 2) == FLUID_OK;
}

const KalenoMidiBackend kBackend = {KALENO_MIDI_ABI, Create, Destroy, Play, Stop, IsPlaying, Render};
}  // namespace

extern "C" __attribute__((visibility("default"))) const void* kaleno_midi_backend() { return &kBackend; }
