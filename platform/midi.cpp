/*
 * Checks the outline of a MIDI file, picks a soundfont and joins a synthesiser from a loaded
 * module to the sound device's mix. Create fetches the backend's table, makes the synthesiser at
 * the device's output rate and registers a pull source, through which the device asks Render for
 * frames. Play, Stop and IsPlaying reach the same synthesiser, so they share one mutex with
 * Render. The device must outlive the player, whose end removes the pull source from it.
 */
#include "platform/midi.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/audio.h"
#include "platform/backends/midi_backend.h"
#include "platform/module.h"

namespace {
// Debian's General MIDI alternative, then the small set it usually points at.
const char* const kSoundFonts[] = {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"};

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
}  // namespace

bool FindSoundFont(std::string* path, std::string* reason) {
  if (const char* env = std::getenv("KALENO_SOUNDFONT"); env && *env) {
    // A set variable is final: when its file cannot be read, the search fails instead of falling
    // back to the system's sets.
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
  // A chunk is an 8-byte head and its body. The length checks keep `at` within the size, so the
  // unsigned subtractions cannot wrap; a 6-byte header puts the first track at 14.
  size_t at = 8 + size_t(headerLength);
  int found = 0;
  while (found < tracks && b.size() - at >= 8) {
    const uint32_t length = Big32(&b[at + 4]);
    if (length > b.size() - at - 8) return false;
    // Chunks of other types are stepped over uncounted; bytes after the last expected track are
    // not looked at.
    if (b[at] == 'M' && b[at + 1] == 'T' && b[at + 2] == 'r' && b[at + 3] == 'k') ++found;
    at += 8 + size_t(length);
  }
  return found == tracks;
}

namespace {
const KalenoMidiBackend* Backend(std::string* error) {
  std::string why;
  const void* table = ModuleEntry(KALENO_MIDI_MODULE, KALENO_MIDI_ENTRY, KALENO_MIDI_ABI, &why);
  auto* b = static_cast<const KalenoMidiBackend*>(table);
  if (!b && error) *error = "The MIDI synthesiser cannot be loaded: " + why;
  return b;
}
}  // namespace

struct MidiPlayer::Impl {
  const KalenoMidiBackend* backend = nullptr;
  AudioDevice* device = nullptr;
  int pullId = 0;
  std::mutex mutex;  // the synthesiser between the engine and the mixer
  void* synth = nullptr;
  std::vector<float> buffer;

  ~Impl() {
    // Goes before the synthesiser, since the source's callback renders from it; 0 means none was
    // registered.
    if (device && pullId) device->RemovePullSource(pullId);
    if (synth) backend->destroy(synth);
  }

  void Render(float* acc, uint32_t frames) {
    std::lock_guard<std::mutex> lock(mutex);
    // Two samples per frame: 256 frames need 512 floats.
    buffer.resize(size_t(frames) * 2);
    if (!backend->render(synth, buffer.data(), frames)) return;
    // Added to what the mix already holds; a sample of 0.5 adds 16383.5.
    for (size_t i = 0; i < buffer.size(); ++i) acc[i] += buffer[i] * 32767.f;
  }
};

MidiPlayer::MidiPlayer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MidiPlayer::~MidiPlayer() = default;

MidiPlayer* MidiPlayer::Create(AudioDevice* device, const std::string& soundFont, std::string* error) {
  if (!device) {
    if (error) *error = "No sound output";
    return nullptr;
  }
  const KalenoMidiBackend* backend = Backend(error);
  if (!backend) return nullptr;
  char why[512] = "";
  void* synth = backend->create(device->OutputRate(), soundFont.c_str(), why, sizeof why);
  if (!synth) {
    if (error) *error = why;
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->backend = backend;
  impl->synth = synth;
  impl->device = device;
  Impl* raw = impl.get();
  // Comes after the fields are set, as Render uses them. The raw pointer stays good because moving
  // the unique_ptr does not move the Impl.
  impl->pullId = device->AddPullSource([raw](float* acc, uint32_t frames, int) { raw->Render(acc, frames); });
  return new MidiPlayer(std::move(impl));
}

bool MidiPlayer::Play(const std::vector<uint8_t>& bytes, std::string* error) {
  // Checked before the synthesiser is touched, so a file refused here leaves the current music
  // playing.
  if (!LooksLikeMidiFile(bytes)) {
    if (error) *error = "Not a standard MIDI file";
    return false;
  }
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (!impl_->backend->play(impl_->synth, bytes.data(), bytes.size())) {
    if (error) *error = "The MIDI file cannot be played";
    return false;
  }
  return true;
}

void MidiPlayer::Stop() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->backend->stop(impl_->synth);
}

bool MidiPlayer::IsPlaying() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->backend->is_playing(impl_->synth) != 0;
}
