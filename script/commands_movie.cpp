// Movies and MIDI: a movie plays over the game screen and the script waits for
// its end or a click; MIDI music starts and the script goes on at once.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/file.h"
#include "graphics/dib.h"
#include "graphics/movie.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/midi.h"
#include "platform/sjis.h"
#include "platform/video.h"
#include "settings/display_modes.h"
#include "settings/host.h"
#include "settings/settings.h"
#include "script/command_table.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/save_data.h"
#include "script/script.h"
#include "sound/ds.h"

namespace {
const CommandEntry kMovieRows[] = {
    {"movie", &CScript::CmdMovie, {}, 0},
    {"midi", &CScript::CmdMidi, {}, 0},
};

// Error numbers of the movie's open, and of the MIDI file's open and play.
constexpr int kMovieOpenError = 11330;
constexpr int kMidiOpenError = 11455;
constexpr int kMidiPlayError = 11463;
// A MIDI file larger than this is not music.
constexpr uint32_t kMidiMaxBytes = 16u << 20;

void ReleaseChannel(int i) {
  if (Channels[i]) Channels[i]->Release();
}

// The sound a movie replaces: music, voices and effects; the second-loop effect
// keeps playing and every effect keeps its name.
void SilenceForMovie(tagSAVE_DATA* record) {
  if (record) record->BgmName[0] = 0;
  ReleaseChannel(CHANNEL_BGM);
  for (int i = CHANNEL_VOICE; i < CHANNEL_VOICE + VOICE_CHANNEL_COUNT; ++i) ReleaseChannel(i);
  ReleaseChannel(CHANNEL_SE);
  ReleaseChannel(CHANNEL_SYSTEM);
  ReleaseChannel(CHANNEL_SE_X);
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
  CFile f;
  if (!f.Open(path, GENERIC_READ)) return false;
  const uint64_t size = f.FullSize();
  if (size == 0 || size > kMidiMaxBytes) return false;
  out->resize(size);
  return f.Read(out->data(), static_cast<uint32_t>(size)) == size;
}

// What the main window learns of a movie: its end, or a return to the title.
uint8_t g_movieDone = 0;
uint8_t& MovieDoneFlag() { return MainForm ? MainForm->MovieDone : g_movieDone; }
}  // namespace

KALENO_COMMAND_FAMILY(MovieCommands, kMovieRows);

int CScript::CmdMovie(const CommandArgs&) {
  SkipWord();
  char name[PARAMETER_SIZE] = "";
  ReadParameter(name);
  if (MoviePlay == 0) return 1;
  return PlayMovie(name);
}

int CScript::PlayMovie(const char* name) {
  if (!DebugIgnoreBranches) {
    RebuildSceneFromState();
    SetSkipMode(false);
  }
  char file[PARAMETER_SIZE + 8];
  std::snprintf(file, sizeof file, std::strchr(name, '.') ? "%s" : "%s.mpg", name);
  if (!DataFileExists(file, true)) return 1;
  SilenceForMovie(Record);
  // An installation without the movie player loses its movies, not its game:
  // the scene goes on as after the movie, told once why.
  if (std::string why; MovieUnavailable || !VideoFile::Available(&why)) {
    if (!MovieUnavailable)
      ShowScriptError(SJ("ＭＣＩエラー"), "", "MCIError", kMovieOpenError, Utf8ToSjis(why).c_str());
    MovieUnavailable = true;
    return 1;
  }

  // The second behaviour reports what the first passes over in silence.
  const bool reportErrors = MoviePlay != 1;
  MoviePlayer = new CDSMovie(SoundDevice ? SoundDevice->Device() : nullptr);
  if (!MoviePlayer->Play(DisplayWindow, file, Letterbox)) {
    if (reportErrors)
      ShowScriptError(SJ("ＭＣＩエラー"), "", "MCIError", kMovieOpenError, Utf8ToSjis(MoviePlayer->Error()).c_str());
  } else {
    uint8_t& done = MovieDoneFlag();
    done = 0;
    // Only a press made during the movie ends it: the button still held from
    // the click that led here does not.
    bool buttonReleased = !LeftButtonDown();
    while (PumpFrame()) {
      if (!MoviePlayer->Update()) SleepMs(16);
      if (MoviePlayer->IsFinished()) done = 1;
      if (InputPressedMask & INPUT_DECIDE) break;
      if (done || ReturningToTitle()) break;
      if (MoviePlay == 1) {
        const bool down = LeftButtonDown();
        if (down && buttonReleased && MouseX >= 0 && MouseX < SCREEN_WIDTH && MouseY >= 0 && MouseY < SCREEN_HEIGHT)
          break;
        if (!down) buttonReleased = true;
      }
    }
  }
  // The press that ended the movie is used up here, whichever way it ended.
  ClearInputBits(0, true);
  MoviePlayer->Stop();
  delete MoviePlayer;
  MoviePlayer = nullptr;
  return 1;
}

void CScript::FeedMovie() {
  if (!MoviePlayer) return;
  // The debug key wait would hold the timer until a click: sound only then.
  if (DisplayDrawWait == 0)
    MoviePlayer->FeedSound();
  else
    MoviePlayer->Update(true);
}

int CScript::CmdMidi(const CommandArgs&) {
  SkipWord();
  char name[PARAMETER_SIZE] = "";
  ReadParameter(name);
  if (FastForward) return 1;
  char file[PARAMETER_SIZE + 8];
  std::snprintf(file, sizeof file, "%s.mid", name);
  if (!DataFileExists(file, false)) return 1;
  // Opening reads the file whole and wants a standard MIDI file in it.
  std::vector<uint8_t> bytes;
  const char* unreadable = nullptr;
  if (!ReadWholeFile(file, &bytes))
    unreadable = "The MIDI file cannot be read";
  else if (!LooksLikeMidiFile(bytes))
    unreadable = "Not a standard MIDI file";
  if (unreadable) {
    ShowScriptError(SJ("ＭＣＩエラー"), "", "MCIError", kMidiOpenError, unreadable);
    return 0;
  }
  // Playing needs the synthesiser, made by the first midi.
  if (MidiUnavailable) return 1;
  AudioDevice* device = SoundDevice ? SoundDevice->Device() : nullptr;
  if (!device) return 1;
  if (!Midi) {
    // An installation without a soundfont loses its music, not its game.
    std::string soundFont, reason;
    if (!FindSoundFont(&soundFont, &reason) || !(Midi = MidiPlayer::Create(device, soundFont, &reason))) {
      MidiUnavailable = true;
      ShowScriptError(SJ("ＭＣＩエラー"), "", "MCIError", kMidiPlayError, Utf8ToSjis(reason).c_str());
      return 1;
    }
  }
  std::string error = "The MIDI file cannot be played";
  if (!Midi->Play(bytes, &error)) {
    ShowScriptError(SJ("ＭＣＩエラー"), "", "MCIError", kMidiPlayError, Utf8ToSjis(error).c_str());
    return 0;
  }
  return 1;
}

void CScript::ReleaseMidi() {
  delete Midi;
  Midi = nullptr;
}
