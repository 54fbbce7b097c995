// Movie decoding and MIDI synthesis on files made here: colours and sound of a
// generated MPEG-1 clip, the files the decoder must refuse, and a MIDI note
// mixed by the sound output.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "fixtures/bmp_writer.h"
#include "fixtures/midi_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wave_writer.h"
#include "platform/audio.h"
#include "platform/midi.h"
#include "platform/module.h"
#include "platform/video.h"
#include "tools/moviegen/movie_writer.h"

namespace {
constexpr int W = 64, H = 40;

// Every pixel within `tolerance` of 0xRRGGBB.
::testing::AssertionResult AllNear(const std::vector<uint32_t>& px, uint32_t rgb, int tolerance) {
  for (size_t i = 0; i < px.size(); ++i)
    if (!NearRgb(px[i] & 0xFFFFFF, rgb, tolerance))
      return ::testing::AssertionFailure() << "pixel " << i << " is " << std::hex << px[i] << ", not near " << rgb;
  return ::testing::AssertionSuccess();
}
}  // namespace

TEST(VideoFile, PicturesFollowTheClockStretchedAndTheSoundComesAlong) {
  SetModuleFolder(KALENO_MODULE_DIR);
  TempDir dir("video-clip");
  MovieRecipe r = FlatColourMovie({0xFF0000, 0x0000FF}, 25);
  r.toneHz = 440;
  const std::string clip = dir.Path() + "/clip.mpg";
  std::string error;
  ASSERT_TRUE(WriteMpegMovie(clip, r, &error)) << error;

  VideoFile v;
  ASSERT_TRUE(v.Open(clip, W, H, 44100, &error)) << error;
  EXPECT_TRUE(v.HasVideo());
  EXPECT_TRUE(v.HasAudio());
  std::vector<uint32_t> px(W * H, 0);
  ASSERT_TRUE(v.PictureAt(0, px.data()));
  EXPECT_TRUE(AllNear(px, 0xFF0000, 8));
  EXPECT_FALSE(v.PictureAt(10, px.data())) << "the same picture is not handed out twice";
  ASSERT_TRUE(v.PictureAt(1500, px.data()));
  EXPECT_TRUE(AllNear(px, 0x0000FF, 8));
  EXPECT_EQ(v.PicturesEnd(), -1) << "the end is not known yet";
  EXPECT_TRUE(v.PictureAt(5000, px.data())) << "the last picture";
  EXPECT_TRUE(AllNear(px, 0x0000FF, 8));
  EXPECT_FALSE(v.PictureAt(6000, px.data()));
  EXPECT_NEAR(double(v.PicturesEnd()), 2000, 50);

  std::vector<int16_t> pcm;
  int16_t chunk[2 * 4096];
  while (uint32_t n = v.ReadAudio(chunk, 4096)) pcm.insert(pcm.end(), chunk, chunk + 2 * n);
  EXPECT_TRUE(v.AudioEnded());
  EXPECT_NEAR(double(pcm.size()) / 2 / 44100, 2.0, 0.1);
  EXPECT_GT(Rms(pcm.data() + 44100, 44100), 4000) << "the tone (amplitude 12000) is heard";
}

TEST(VideoFile, ASoundOnlyFileHasNoPictures) {
  SetModuleFolder(KALENO_MODULE_DIR);
  TempDir dir("video-sound");
  MovieRecipe r;
  r.frames = 0;
  r.toneHz = 300;
  r.soundSeconds = 0.5;
  const std::string clip = dir.Path() + "/tone.mpg";
  std::string error;
  ASSERT_TRUE(WriteMpegMovie(clip, r, &error)) << error;
  VideoFile v;
  ASSERT_TRUE(v.Open(clip, W, H, 22050, &error)) << error;
  EXPECT_FALSE(v.HasVideo());
  EXPECT_EQ(v.PicturesEnd(), 0);
  std::vector<int16_t> pcm(2 * 44100);
  const uint32_t n = v.ReadAudio(pcm.data(), 44100);
  EXPECT_NEAR(double(n) / 22050, 0.5, 0.06) << "resampled to the rate asked for";
}

// The movie is read from the descriptor of the file checked as a regular file,
// never opened again by name (the name could by then stand for another file):
// the file is opened once. Every container the decoder knows plays that way,
// QuickTime's index at the file's end included (reached by seeking).
TEST(VideoFile, EachContainerPlaysFromTheOneFileChecked) {
  SetModuleFolder(KALENO_MODULE_DIR);
  TempDir dir("video-containers");
  for (const char* container : {"mpeg", "mpegts", "avi", "mov", "matroska"}) {
    SCOPED_TRACE(container);
    MovieRecipe r = FlatColourMovie({0xFF0000, 0x0000FF}, 25);
    r.toneHz = 440;
    r.container = container;
    const std::string clip = dir.Path() + "/clip-" + container;
    std::string error;
    ASSERT_TRUE(WriteMpegMovie(clip, r, &error)) << error;
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes too: two opens in a row would be told as one.
    ASSERT_GE(inotify_add_watch(watch, clip.c_str(), IN_OPEN | IN_CLOSE), 0);

    VideoFile v;
    ASSERT_TRUE(v.Open(clip, W, H, 44100, &error)) << error;
    std::vector<uint32_t> px(W * H, 0);
    ASSERT_TRUE(v.PictureAt(0, px.data()));
    EXPECT_TRUE(AllNear(px, 0xFF0000, 8));
    ASSERT_TRUE(v.PictureAt(1500, px.data()));
    EXPECT_TRUE(AllNear(px, 0x0000FF, 8));
    std::vector<int16_t> pcm(2 * 22050);
    EXPECT_EQ(v.ReadAudio(pcm.data(), 22050), 22050u);
    EXPECT_GT(Rms(pcm.data() + 22050, 22050), 4000);
    v.Close();

    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
      for (char* e = events; e < events + n; e += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(e)->len)
        if (reinterpret_cast<inotify_event*>(e)->mask & IN_OPEN) ++opens;
    close(watch);
    EXPECT_EQ(opens, 1) << "the movie file was opened " << opens << " times";
  }
}

// Nothing but a plain local file in a known container is read: random bytes, an
// empty file, a folder, a playlist naming another file and a relative path all
// fail at once with a reason; a ':' in the path is only a character.
TEST(VideoFile, RefusesWhatIsNotAPlainMovieFile) {
  SetModuleFolder(KALENO_MODULE_DIR);
  TempDir dir("video-refused");
  const std::string d = dir.Path();
  std::mt19937 random(7);
  std::string noise(2048, '\0');
  for (char& c : noise) c = char(random());
  WriteBytes(d + "/broken.mpg", noise);
  WriteBytes(d + "/empty.mpg", "");
  std::string error;
  ASSERT_TRUE(WriteMpegMovie(d + "/real.mpg", FlatColourMovie({0x00FF00}, 5), &error)) << error;
  WriteBytes(d + "/list.mpg", "ffconcat version 1.0\nfile 'real.mpg'\n");
  WriteBytes(d + "/list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nreal.mpg\n#EXT-X-ENDLIST\n");
  const std::string cases[] = {d + "/broken.mpg", d + "/empty.mpg", d,           d + "/list.mpg",
                               d + "/list.m3u8",  d + "/missing.mpg", "real.mpg", "concat:" + d + "/real.mpg"};
  for (const std::string& path : cases) {
    VideoFile v;
    error.clear();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(v.Open(path, W, H, 44100, &error)) << path;
    EXPECT_FALSE(error.empty()) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << path;
    EXPECT_FALSE(v.HasVideo() || v.HasAudio()) << path;
  }
  ASSERT_TRUE(WriteMpegMovie(d + "/a:b.mpg", FlatColourMovie({0x00FF00}, 5), &error)) << error;
  VideoFile v;
  EXPECT_TRUE(v.Open(d + "/a:b.mpg", W, H, 44100, &error)) << error;
}

TEST(MidiFile, OnlyWholeStandardMidiFilesPass) {
  const std::string good = OneNoteMidi();
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  EXPECT_TRUE(LooksLikeMidiFile(bytes(good)));
  EXPECT_FALSE(LooksLikeMidiFile(bytes(good.substr(0, good.size() - 1)))) << "track cut short";
  EXPECT_FALSE(LooksLikeMidiFile(bytes("RIFF" + good.substr(4)))) << "no header";
  std::string noTracks = good;
  noTracks[11] = 0;
  EXPECT_FALSE(LooksLikeMidiFile(bytes(noTracks)));
  std::string twoTracks = good;
  twoTracks[11] = 2;
  EXPECT_FALSE(LooksLikeMidiFile(bytes(twoTracks))) << "a promised track missing";
  EXPECT_FALSE(LooksLikeMidiFile({}));
}

namespace {
// The mixer on SDL's dummy driver, and the soundfont the machine has.
void OpenMixer(AudioDevice** device, std::string* font) {
  ASSERT_EQ(SDL_setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  *device = AudioDevice::Create(nullptr);
  ASSERT_NE(*device, nullptr);
  ASSERT_TRUE((*device)->CreatePrimaryBuffer(DSBCAPS_PRIMARYBUFFER));
  ASSERT_TRUE((*device)->SetPrimaryFormat(2, 44100, 16));
  std::string error;
  ASSERT_TRUE(FindSoundFont(font, &error)) << error;
}
}  // namespace

// The note is rendered inside the mix: loud while it is held, silent after its
// release has faded; a second file replaces the first.
TEST(MidiPlayer, TheNoteIsMixedWhileItPlays) {
  SetModuleFolder(KALENO_MODULE_DIR);
  AudioDevice* device = nullptr;
  std::string font, error;
  ASSERT_NO_FATAL_FAILURE(OpenMixer(&device, &font));
  MidiPlayer* midi = MidiPlayer::Create(device, font, &error);
  ASSERT_NE(midi, nullptr) << error;
  const std::string note = OneNoteMidi(96);  // half a second
  ASSERT_TRUE(midi->Play(std::vector<uint8_t>(note.begin(), note.end()), &error)) << error;
  EXPECT_FALSE(midi->Play({'M', 'T', 'h', 'd'}, &error));
  EXPECT_TRUE(midi->IsPlaying()) << "a refused file leaves the music alone";

  // Mixed by hand in tenths of a second (the dummy driver mixes too, in between).
  auto tenth = [device] {
    std::vector<int16_t> out(2 * 4410);
    device->Mix(reinterpret_cast<uint8_t*>(out.data()), 4410);
    return Rms(out.data(), out.size());
  };
  EXPECT_GT(tenth(), 100);
  for (int i = 0; i < 40 && midi->IsPlaying(); ++i) tenth();
  EXPECT_FALSE(midi->IsPlaying());
  for (int i = 0; i < 20; ++i) tenth();
  EXPECT_LT(tenth(), 5) << "silent once the note has died away";

  ASSERT_TRUE(midi->Play(std::vector<uint8_t>(note.begin(), note.end()), &error));
  EXPECT_GT(tenth(), 100) << "played again from its start";
  delete midi;
  EXPECT_LT(tenth(), 1) << "gone from the mix";
  device->Release();
}

TEST(MidiPlayer, AMissingSoundFontIsNamed) {
  ASSERT_EQ(setenv("KALENO_SOUNDFONT", "/nonexistent/gm.sf2", 1), 0);
  std::string font, reason;
  EXPECT_FALSE(FindSoundFont(&font, &reason));
  EXPECT_NE(reason.find("/nonexistent/gm.sf2"), std::string::npos);
  unsetenv("KALENO_SOUNDFONT");
}

// The synthesiser's module is looked for only in the module folder: one that is
// missing there, or a file there that is no module of ours, is named, and asked
// again gives the same answer.
TEST(MidiPlayer, AMissingOrForeignModuleIsNamed) {
  AudioDevice* device = nullptr;
  std::string font, error;
  ASSERT_NO_FATAL_FAILURE(OpenMixer(&device, &font));
  TempDir empty("midi-no-module"), foreign("midi-foreign-module");
  WriteBytes(foreign.Path() + "/kaleno_midi.so", "not a shared object");
  for (const std::string& folder : {empty.Path(), foreign.Path(), empty.Path()}) {
    SetModuleFolder(folder);
    error.clear();
    EXPECT_EQ(MidiPlayer::Create(device, font, &error), nullptr) << folder;
    EXPECT_NE(error.find("MIDI"), std::string::npos) << error;
    EXPECT_NE(error.find(folder + "/kaleno_midi.so"), std::string::npos) << error;
  }
  SetModuleFolder(KALENO_MODULE_DIR);
  MidiPlayer* midi = MidiPlayer::Create(device, font, &error);
  EXPECT_NE(midi, nullptr) << error;
  delete midi;
  device->Release();
}
