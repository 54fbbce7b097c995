// Standard MIDI files played by a General MIDI synthesiser (FluidSynth, in the
// module kaleno_midi.so, loaded by the first player) that renders inside our own
// sound output, so the music is mixed with everything else.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioDevice;

// The soundfont to use: $KALENO_SOUNDFONT when set, else the system's General
// MIDI set. False, with the reason, when there is none to read.
bool FindSoundFont(std::string* path, std::string* reason);

// Whether the bytes have the shape of a standard MIDI file: its header and whole
// track chunks.
bool LooksLikeMidiFile(const std::vector<uint8_t>& bytes);

class MidiPlayer {
 public:
  // Loads the synthesiser's module and the soundfont and joins the device's mix;
  // null with the reason.
  static MidiPlayer* Create(AudioDevice* device, const std::string& soundFont, std::string* error);
  ~MidiPlayer();
  MidiPlayer(const MidiPlayer&) = delete;
  MidiPlayer& operator=(const MidiPlayer&) = delete;

  // Ends what plays (its notes cut) and starts this file from its beginning.
  bool Play(const std::vector<uint8_t>& bytes, std::string* error);
  void Stop();
  bool IsPlaying();

 private:
  struct Impl;
  explicit MidiPlayer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
