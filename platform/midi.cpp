#include "platform/midi.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/audio.h"

namespace {
// Debian's General MIDI alternative, then the small set it usually points at.
const char* const kSoundFonts[] = {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"};

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
}  // namespace

bool FindSoundFont(std::string* path, std::string* reason) {
  if (const char* env = std::getenv("KALENO_SOUNDFONT"); env && *env) {
    if (access(env, R_OK) == 0) {
      *path = env;
      return true;
    }
    if (reason) *reason = std::string("The soundfont cannot be read: ") + env;
    return false;
  }
  for (const char* p : kSoundFonts) {
    if (access(p, R_OK) == 0) {
      *path = p;
      return true;
    }
  }
  if (reason) *reason = std::string("No General MIDI soundfont is installed: ") + kSoundFonts[0];
  return false;
}

bool LooksLikeMidiFile(const std::vector<uint8_t>& b) {
  if (b.size() < 14 || b[0] != 'M' || b[1] != 'T' || b[2] != 'h' || b[3] != 'd') return false;
  const uint32_t headerLength = Big32(&b[4]);
  if (headerLength < 6 || headerLength > b.size() - 8) return false;
  const int format = b[8] << 8 | b[9];
  const int tracks = b[10] << 8 | b[11];
  const int division = b[12] << 8 | b[13];
  if (format > 2 || tracks == 0 || division == 0) return false;
  size_t at = 8 + size_t(headerLength);
  int found = 0;
  while (found < tracks && b.size() - at >= 8) {
    const uint32_t length = Big32(&b[at + 4]);
    if (length > b.size() - at - 8) return false;
    if (b[at] == 'M' && b[at + 1] == 'T' && b[at + 2] == 'r' && b[at + 3] == 'k') ++found;
    at += 8 + size_t(length);
  }
  return found == tracks;
}

struct MidiPlayer::Impl {
  AudioDevice* device = nullptr;
  int pullId = 0;
  std::mutex mutex;  // the synthesiser and player between the engine and the mixer
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  std::vector<float> buffer;

  ~Impl() {
    if (device && pullId) device->RemovePullSource(pullId);
    if (player) delete_fluid_player(player);
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }

  void Render(float* acc, uint32_t frames) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!player) return;
    buffer.resize(size_t(frames) * 2);
    if (fluid_synth_write_float(synth, int(frames), buffer.data(), 0, 2, buffer.data(), 1, 2) != FLUID_OK) return;
    for (size_t i = 0; i < buffer.size(); ++i) acc[i] += buffer[i] * 32767.f;
  }

  void StopLocked() {
    if (!player) return;
    fluid_player_stop(player);
    delete_fluid_player(player);
    player = nullptr;
    fluid_synth_all_sounds_off(synth, -1);
  }
};

MidiPlayer::MidiPlayer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MidiPlayer::~MidiPlayer() = default;

MidiPlayer* MidiPlayer::Create(AudioDevice* device, const std::string& soundFont, std::string* error) {
  auto fail = [&](const char* why) -> MidiPlayer* {
    if (error) *error = why;
    return nullptr;
  };
  if (!device) return fail("No sound output");
  // The synthesiser would otherwise write its complaints to the terminal.
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    fluid_set_log_function(level, nullptr, nullptr);
  auto impl = std::make_unique<Impl>();
  impl->settings = new_fluid_settings();
  if (!impl->settings) return fail("The synthesiser cannot start");
  fluid_settings_setnum(impl->settings, "synth.sample-rate", device->OutputRate());
  fluid_settings_setint(impl->settings, "synth.cpu-cores", 1);
  fluid_settings_setstr(impl->settings, "player.timing-source", "sample");
  impl->synth = new_fluid_synth(impl->settings);
  if (!impl->synth) return fail("The synthesiser cannot start");
  if (fluid_synth_sfload(impl->synth, soundFont.c_str(), 1) == FLUID_FAILED)
    return fail(("The soundfont cannot be loaded: " + soundFont).c_str());
  impl->device = device;
  Impl* raw = impl.get();
  impl->pullId = device->AddPullSource([raw](float* acc, uint32_t frames, int) { raw->Render(acc, frames); });
  return new MidiPlayer(std::move(impl));
}

bool MidiPlayer::Play(const std::vector<uint8_t>& bytes, std::string* error) {
  if (!LooksLikeMidiFile(bytes)) {
    if (error) *error = "Not a standard MIDI file";
    return false;
  }
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->StopLocked();
  fluid_player_t* p = new_fluid_player(impl_->synth);
  if (!p || fluid_player_add_mem(p, bytes.data(), bytes.size()) != FLUID_OK || fluid_player_play(p) != FLUID_OK) {
    if (p) delete_fluid_player(p);
    if (error) *error = "The MIDI file cannot be played";
    return false;
  }
  impl_->player = p;
  return true;
}

void MidiPlayer::Stop() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->StopLocked();
}

bool MidiPlayer::IsPlaying() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->player && fluid_player_get_status(impl_->player) == FLUID_PLAYER_PLAYING;
}
