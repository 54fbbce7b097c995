// The sound and voice command tests: the interpreter on the live record with the
// sound device open on SDL's dummy driver, or on the disk driver whose mixed
// output the test reads back. Every setting a test changes is put back.
#pragma once
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "files/arc_file.h"
#include "files/read_list.h"
#include "fixtures/wave_writer.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/boxes.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/sjis.h"
#include "script/input_words.h"
#include "script/script_fixture.h"
#include "script/sound_state.h"
#include "settings/chara_voice.h"
#include "settings/settings.h"
#include "sound/ds.h"
#include "sound/sound_support.h"
#include "sound/vorbis.h"

// The sound tests' device rig (tests/sound/sound_support.h), driven by hand:
// its folder holds the mixed output, the scripts' program folder the sounds.
class SoundRig : public SoundTest {
 public:
  void TestBody() override {}
  using SoundTest::boxes;
  using SoundTest::CloseAndReadMix;
  using SoundTest::MixOn;
  using SoundTest::OpenDevice;
  using SoundTest::RegisterCodec;
  using SoundTest::SetUp;
  using SoundTest::TearDown;
};

// The voice table the sound tests play with: three characters (the third with
// two prefixes) and the record for everyone else.
inline const std::string kTestCast = Utf8ToSjis(
    "; name, two sample voices, prefixes\r\n"
    "あかり,v_a0001,v_a0002,v_a\r\n"
    "みずき,v_b0001,v_b0002,v_b\r\n"
    "先生,v_c0001,v_c0002,v_c,v_t\r\n"
    "その他,v_z0001,v_z0002\r\n");

class SoundCommandTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    rig.SetUp();
    EnterAsProgramFolder(dir.Path());
    std::filesystem::create_directories(dir.Path() + "/wav");
    KeepAll(VolumeBgm, VolumeSe, VolumeSeX, VolumeVoice, BgmBgmDownRate);
    KeepAll(VolumeBgmOn, VolumeSeOn, VolumeVoOn, VolumeSeXOn, VolumeSexOff, VoiceNext, SkipVoice, SkipUnread,
            Skip2Unread, SelectUnread, LogVoice, DisplayVoicePan, EffectClickCancel, BgmBgmDown);
    Keep(UserName);
    Keep(CharaVoiceOn);
    Keep(CharaVoiceVolume);
    ParseCharaVoices(kTestCast, nullptr);
    restore_.push_back([] { UseFallbackCharaVoices(); });
    Keep(BgmLoopTable);
    BgmLoopActive = 0;
    BgmLoopPosition = 0;
    PanFrames = 0;
    InputHeldMask = InputPressedMask = 0;
    // Read-ids of earlier tests' scripts of the same name would linger.
    ReadList.Clear();
  }

  void TearDown() override {
    rig.TearDown();
    delete WaveArc;
    WaveArc = nullptr;
    delete Display;
    Display = nullptr;
    DeleteSprites();
    script->SetAutoMode(false);
    script->SetSkipMode(false);
    InputHeldMask = InputPressedMask = 0;
    SetCtrlKeyHook(nullptr);
    SetClockHook(nullptr);
    for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) (*it)();
    ScriptTest::TearDown();
  }

  template <class T>
  void Keep(T& variable) {
    restore_.push_back([&variable, saved = Copy(variable)]() mutable { Assign(variable, saved); });
  }
  template <class... T>
  void KeepAll(T&... variables) {
    (Keep(variables), ...);
  }

  // The device and the 20 channels on the dummy driver, or on the disk driver.
  void OpenDevice(bool disk = false, int delayMs = 2) { rig.OpenDevice(disk, delayMs); }
  void MixOn(uint64_t frames) { rig.MixOn(frames); }
  std::vector<int16_t> CloseAndReadMix() { return rig.CloseAndReadMix(); }

  void WriteWav(const std::string& name, const std::string& bytes) {
    WriteBytes(dir.Path() + "/wav/" + name + ".wav", bytes);
  }
  // A 441 Hz stereo sine at 44.1 kHz.
  void WriteTone(const std::string& name, double seconds, double amplitude = 1.0, bool fact = false) {
    WriteWav(name, PcmWave(Sine(441, amplitude, uint32_t(44100 * seconds), 2, 44100), 2, 44100, fact));
  }

  // One frame pump pass: the channels advance, finished music with an armed
  // loop point plays again from it. A script must be loaded.
  void PumpSound() { ASSERT_TRUE(script->PumpFrame()); }

  CDSB& Ch(int i) { return *Channels[i]; }
  static uint32_t PlayPosition(CDSB& ch) {
    uint32_t at = 0;
    if (ch.Buffer()) ch.Buffer()->GetCurrentPosition(&at, nullptr);
    return at;
  }
  static std::string Name(const CDSB& ch) { return ch.Name(); }

  // A GDI display with the 410 sprites, for the pans.
  void OpenDisplay() {
    Display = new CDIB;
    ASSERT_TRUE(Display->Init(nullptr, true));
    CreateSprites();
  }

  SoundRig rig;

 private:
  template <class T>
  static T Copy(const T& v) {
    return v;
  }
  template <class T, size_t N>
  static std::vector<T> Copy(const T (&v)[N]) {
    return std::vector<T>(v, v + N);
  }
  template <class T>
  static void Assign(T& v, const T& saved) {
    v = saved;
  }
  template <class T, size_t N>
  static void Assign(T (&v)[N], const std::vector<T>& saved) {
    std::copy(saved.begin(), saved.end(), v);
  }

  std::vector<std::function<void()>> restore_;
};
