// Music, effects, sound waits and the loop-point table, run as scripts.
#include <cstring>
#include <ostream>

#include "platform/events.h"
#include "platform/sjis.h"
#include "script/sound_commands_support.h"

namespace {
// A stereo PCM music whose every frame says where it is: left = frame index + 1,
// right = the music's number. 'fact' present, as streamed music needs it.
std::string NumberedMusic(uint32_t frames, int16_t number) {
  std::vector<int16_t> s(size_t(frames) * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    s[2 * i] = int16_t(i + 1);
    s[2 * i + 1] = number;
  }
  return PcmWave(s, 2, 44100, true);
}

struct Stretch {
  int16_t number;
  int32_t first, last;  // frame indexes
  bool operator==(const Stretch&) const = default;
  friend std::ostream& operator<<(std::ostream& o, const Stretch& s) {
    return o << "{" << s.number << ", " << s.first << ".." << s.last << "}";
  }
};

// The stretches of numbered music in a mix: runs of consecutive frames of one
// music; silence between them is passed over.
std::vector<Stretch> Stretches(const std::vector<int16_t>& mix) {
  std::vector<Stretch> out;
  for (size_t i = 0; i + 1 < mix.size(); i += 2) {
    if (mix[i + 1] == 0) continue;
    int32_t frame = mix[i] - 1;
    if (!out.empty() && out.back().number == mix[i + 1] && out.back().last + 1 == frame)
      out.back().last = frame;
    else
      out.push_back({mix[i + 1], frame, frame});
  }
  return out;
}
}  // namespace

using SoundCommands = SoundCommandTest;

TEST_F(SoundCommands, MusicStatementsNameTheRecordAndTheChannel) {
  OpenDevice();
  WriteWav("m1", NumberedMusic(44100, 1));
  WriteWav("m2", NumberedMusic(44100, 2));
  VolumeBgm = 90;
  CDSB& bgm = Ch(CHANNEL_BGM);

  ASSERT_EQ(RunText("bgm1 m1"), 1);
  EXPECT_STREQ(SaveData.BgmName, "m1");
  EXPECT_EQ(Name(bgm), "wav\\m1.wav");
  EXPECT_TRUE(bgm.IsPlaying());
  EXPECT_TRUE(bgm.GetLoop());
  EXPECT_EQ(bgm.GetVolume(), 90);

  // Music played once is not restarted after a load: the record forgets it.
  ASSERT_EQ(RunText("bgm2 m2"), 1);
  EXPECT_STREQ(SaveData.BgmName, "");
  EXPECT_EQ(Name(bgm), "wav\\m2.wav");
  EXPECT_FALSE(bgm.GetLoop());

  // (The end of a script runs one frame: the fade has taken its first step.)
  ASSERT_EQ(RunText("bgm m1 LOOP\r\nbgm_fo"), 1);
  EXPECT_STREQ(SaveData.BgmName, "");
  EXPECT_EQ(bgm.FadeLevel(), 90 - 2);
  EXPECT_EQ(bgm.FadeStep(), -2);
  ASSERT_EQ(RunText("bgm1 m1\r\nbgm_stop"), 1);
  EXPECT_FALSE(bgm.HasBuffer());
  ASSERT_EQ(RunText("bgm1 m1\r\nbgm \"\" ANYTHING"), 1);
  EXPECT_FALSE(bgm.HasBuffer()) << "without a name any mode word but FADE_OUT stops";

  // Fast-forward only records (stopped before the end of the script, which
  // would rebuild the scene).
  script->FastForward = 1;
  ASSERT_TRUE(Load("bgm1 m2"));
  ASSERT_EQ(Run(1), 1);
  script->FastForward = 0;
  EXPECT_STREQ(SaveData.BgmName, "m2");
  EXPECT_FALSE(bgm.HasBuffer());
  EXPECT_TRUE(g_scriptErrors.empty());
}

// A music listed by def_cg sets its flag and writes the flag file, as a picture
// does, so that a music room can unlock it; also while fast-forwarding, and for
// every music word. An unlisted music sets nothing.
TEST_F(SoundCommands, MusicListedByDefCgUnlocksItsFlag) {
  OpenDevice();
  WriteWav("m1", NumberedMusic(4410, 1));
  struct Case {
    const char *statement, *music;
    int flag;
  } cases[] = {{"bgm1 musicroom_a", "musicroom_a", 1100},
               {"bgm3 musicroom_b", "musicroom_b", 1101},
               {"bgm2_ex musicroom_c 0", "musicroom_c", 1102},
               {"bgm musicroom_d LOOP", "musicroom_d", 1103}};
  ASSERT_EQ(RunText("def_cg musicroom_a F1100\r\ndef_cg musicroom_b 1101\r\ndef_cg musicroom_c F1102\r\n"
                    "def_cg musicroom_d F1103\r\n"),
            1);
  for (const Case& c : cases) {
    WriteWav(c.music, NumberedMusic(4410, 1));
    ASSERT_EQ(RunText(c.statement), 1) << c.statement;
    EXPECT_EQ(SaveData.Flags[c.flag], 1) << c.statement;
  }
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/Save000.dat"));
  SaveData.Flags[1100] = 0;
  script->FastForward = 1;
  ASSERT_EQ(RunText("bgm1 musicroom_a"), 1);
  script->FastForward = 0;
  EXPECT_EQ(SaveData.Flags[1100], 1) << "fast-forward marks it too";
  ASSERT_EQ(RunText("bgm1 m1\r\nbgm_stop"), 1);
  EXPECT_EQ(SaveData.Flags[0], 0);
  EXPECT_TRUE(g_scriptErrors.empty());
}

TEST_F(SoundCommands, MusicFaultsAreReportedAndBadModeWordsEndTheProgram) {
  OpenDevice();
  WriteWav("m1", NumberedMusic(4410, 1));
  script->SetAutoMode(true);
  script->SetSkipMode(true);
  EXPECT_EQ(RunText("bgm1 nope\r\nA=1"), 1);
  EXPECT_EQ(Var('A'), 1) << "the script goes on";
  EXPECT_FALSE(script->IsAutoMode());
  EXPECT_FALSE(script->IsSkipMode());
  EXPECT_FALSE(Ch(CHANNEL_BGM).HasBuffer());

  EXPECT_EQ(RunText("bgm m1 SOMETIMES\r\nB=1"), 0);
  EXPECT_EQ(Var('B'), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ファイルが存在しない wav\\nope.wav", "パラメータが不正 SOMETIMES"}));
  EXPECT_TRUE(rig.boxes.empty());
}

TEST_F(SoundCommands, TheSameMusicAgainGoesOnWithTheNewVolume) {
  OpenDevice();
  WriteWav("m1", NumberedMusic(88200, 1));
  ASSERT_EQ(RunText("bgm1 m1"), 1);
  CDSB& bgm = Ch(CHANNEL_BGM);
  AudioBuffer* buffer = bgm.Buffer();
  ASSERT_TRUE(WaitUntil([&] { return PlayPosition(bgm) > 4000; }));
  const uint32_t before = PlayPosition(bgm);
  VolumeBgm = 40;
  ASSERT_EQ(RunText("bgm1 m1"), 1);
  EXPECT_EQ(bgm.Buffer(), buffer) << "not loaded again";
  EXPECT_TRUE(bgm.IsPlaying());
  EXPECT_GE(PlayPosition(bgm), before) << "not started again";
  EXPECT_EQ(bgm.GetVolume(), 40);
}

TEST_F(SoundCommands, StartPositionsAreBytesOfCdAudio) {
  OpenDevice();
  VolumeBgmOn = 0;  // the music is only readied, so its position can be read
  WriteWav("long", NumberedMusic(44100 * 13, 1));
  struct Case {
    const char* statement;
    uint32_t position;
    bool loop;
  } cases[] = {
      {"bgm2_ex long 12.5", 2205000, false},
      {"bgm2_ex long 3", 529200, false},
      {"A=2\r\nbgm1_ex long A+1", 529200, true},
      {"bgm1_ex long 0", 0, true},
      {"bgm2_ex long -4", 0, false},
      {"bgm2_ex long -4.5", 0, false},
  };
  CDSB& bgm = Ch(CHANNEL_BGM);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    ASSERT_EQ(RunText(c.statement), 1);
    EXPECT_FALSE(bgm.IsPlaying());
    EXPECT_EQ(PlayPosition(bgm), c.position);
    EXPECT_EQ(bgm.GetLoop(), c.loop);
    EXPECT_GE(bgm.Decoded(), std::min<uint64_t>(bgm.Total(), c.position + STREAM_CHUNK)) << "decoded up to the start";
  }
  // Past the end (or past 32 bits) the position stays where it was.
  ASSERT_EQ(RunText("bgm2_ex long 3\r\nbgm2_ex long 20\r\nbgm2_ex long 99999.5\r\nbgm2_ex long 2147483647"), 1);
  EXPECT_EQ(PlayPosition(bgm), 529200u);
  EXPECT_TRUE(g_scriptErrors.empty());
}

TEST_F(SoundCommands, LoopPointTableIsSetAndLookedUp) {
  ASSERT_EQ(RunText("bgm_loop_set 1 Theme 0x10000\r\nbgm_loop_set 2 dec 123\r\nbgm_loop_set 4 neg -7\r\n"
                    "bgm_loop_set 20 big 99999999999\r\nbgm_loop_set 5 hex 0xFFFFFFFFF\r\n"),
            1);
  EXPECT_STREQ(BgmLoopTable[0].Name, "Theme");
  EXPECT_EQ(BgmLoopTable[0].Position, 65536u);
  EXPECT_EQ(BgmLoopTable[1].Position, 123u);
  EXPECT_EQ(BgmLoopTable[3].Position, 0u);
  EXPECT_EQ(BgmLoopTable[19].Position, UINT32_MAX);
  EXPECT_EQ(BgmLoopTable[4].Position, UINT32_MAX);
  EXPECT_STREQ(BgmLoopTable[20].Name, "NULL");

  struct Case {
    int use;
    const char* name;
    uint8_t active;
    uint32_t position;
  } cases[] = {
      {1, "theme", 1, 65536}, {1, "DEC", 1, 123}, {1, "unknown", 1, 0}, {0, "Theme", 0, 0}, {1, "", 0, 0},
  };
  for (const Case& c : cases) {
    LookupBgmLoop(c.use, c.name);
    EXPECT_EQ(BgmLoopActive, c.active) << c.name;
    EXPECT_EQ(BgmLoopPosition, c.position) << c.name;
  }
  // A record named "NULL" ends every search.
  ASSERT_EQ(RunText("bgm_loop_set 3 NULL 9"), 1);
  LookupBgmLoop(1, "neg");
  EXPECT_EQ(BgmLoopPosition, 0u);
  LookupBgmLoop(1, "dec");
  EXPECT_EQ(BgmLoopPosition, 123u);
  EXPECT_TRUE(g_scriptErrors.empty());

  for (const char* index : {"0", "21", "-1"}) {
    g_scriptErrors.clear();
    EXPECT_EQ(RunText(std::string("bgm_loop_set ") + index + " x 5\r\nA=7"), 0) << index;
    EXPECT_EQ(Messages(), std::vector<std::string>{std::string("パラメータが不正 ") + index});
  }
  EXPECT_EQ(Var('A'), 0);
}

TEST_F(SoundCommands, LoopPointReplaysTheMusicFromItsByte) {
  OpenDevice(true);
  VolumeBgm = 255;
  constexpr uint32_t kFrames = 22050;
  WriteWav("loopy", NumberedMusic(kFrames, 1));
  WriteWav("plain", NumberedMusic(kFrames, 2));
  CDSB& bgm = Ch(CHANNEL_BGM);
  // Pumps frames until the music has been played again `times` times and has
  // ended once more.
  auto replays = [&](int times) {
    for (int played = 0; played < times; ++played) {
      ASSERT_TRUE(WaitUntil([&] { return !bgm.IsPlaying(); }));
      PumpSound();
      ASSERT_TRUE(bgm.IsPlaying());
    }
    ASSERT_TRUE(WaitUntil([&] { return !bgm.IsPlaying(); }));
  };
  ASSERT_EQ(RunText("bgm_loop_set 1 loopy 0x10000\r\nbgm3 loopy"), 1);
  EXPECT_FALSE(bgm.GetLoop()) << "played once; the pump brings it back";
  replays(2);
  // Music not in the table comes back from its beginning.
  ASSERT_EQ(RunText("bgm3 plain"), 1);
  replays(1);
  MixOn(4096);
  const int32_t loop = 65536 / 4, last = kFrames - 1;
  std::vector<Stretch> heard = Stretches(CloseAndReadMix());
  // Any pump between the last wait and the next statement replays the loop once
  // more, as it would in play; a slow machine leaves time for such a pump.
  const Stretch again{1, loop, last};
  while (heard.size() > 5 && heard[3] == again) heard.erase(heard.begin() + 3);
  EXPECT_EQ(heard, (std::vector<Stretch>{{1, 0, last}, again, again, {2, 0, last}, {2, 0, last}}));
}

TEST_F(SoundCommands, EffectStatementsRecordAndPlayOnTheirChannels) {
  OpenDevice();
  for (const char* name : {"s", "t", "u"}) WriteTone(name, 0.5);
  VolumeSe = 90;
  VolumeSeX = 70;
  ASSERT_EQ(RunText("se1 s\r\nse_bgm2 t\r\nsex u"), 1);
  EXPECT_STREQ(SaveData.SeName, "s");
  EXPECT_EQ(+SaveData.SeLoop, 1);
  EXPECT_STREQ(SaveData.SeBgmName, "t");
  EXPECT_EQ(+SaveData.SeBgmLoop, 0);
  EXPECT_STREQ(SaveData.SeXName, "u");
  EXPECT_EQ(+SaveData.SeXLoop, 1);
  struct Expect {
    int channel;
    const char* name;
    int volume;
    bool loop;
  } expect[] = {{CHANNEL_SE, "wav\\s.wav", 90, true}, {CHANNEL_SE_BGM, "wav\\t.wav", 90, false},
                {CHANNEL_SE_X, "wav\\u.wav", 70, true}};
  for (const Expect& e : expect) {
    EXPECT_EQ(Name(Ch(e.channel)), e.name);
    EXPECT_TRUE(Ch(e.channel).IsPlaying()) << e.channel;
    EXPECT_EQ(Ch(e.channel).GetVolume(), e.volume) << e.channel;
    EXPECT_EQ(Ch(e.channel).GetLoop(), e.loop) << e.channel;
  }

  // Switched off, an effect still plays, silently, and is recorded.
  VolumeSeOn = 0;
  VolumeSeXOn = 0;
  ASSERT_EQ(RunText("se2 t\r\nse_bgm1 s\r\nsex t"), 1);
  EXPECT_STREQ(SaveData.SeName, "t");
  EXPECT_EQ(+SaveData.SeLoop, 0);
  for (int c : {CHANNEL_SE, CHANNEL_SE_BGM, CHANNEL_SE_X}) {
    EXPECT_TRUE(Ch(c).IsPlaying()) << c;
    EXPECT_EQ(Ch(c).GetVolume(), 0) << c;
  }
  VolumeSeOn = 1;
  VolumeSeXOn = 1;

  // Without a name: se_stop stops, the others fade by their steps.
  ASSERT_EQ(RunText("se_stop"), 1);
  EXPECT_FALSE(Ch(CHANNEL_SE).HasBuffer());
  EXPECT_STREQ(SaveData.SeName, "");
  ASSERT_EQ(RunText("se1 s\r\nse_fo\r\nse_bgm1 \"\"\r\nsex \"\""), 1);
  EXPECT_STREQ(SaveData.SeBgmName, "");
  EXPECT_STREQ(SaveData.SeXName, "");
  struct Fade {
    int channel, from, step;
  } fades[] = {{CHANNEL_SE, 90, -2}, {CHANNEL_SE_BGM, 90, -2}, {CHANNEL_SE_X, 70, -5}};
  // The end of the script has run the first frame.
  for (int pass = 1; pass <= 4; ++pass) {
    for (const Fade& f : fades) EXPECT_EQ(Ch(f.channel).FadeLevel(), f.from + pass * f.step) << f.channel;
    PumpSound();
  }

  // A name that begins with a two-byte character may be a define.
  ASSERT_EQ(RunText("define \x82\xa0 u\r\nse2 \x82\xa0"), 1);
  EXPECT_STREQ(SaveData.SeName, "u");
  EXPECT_EQ(Name(Ch(CHANNEL_SE)), "wav\\u.wav");
  EXPECT_TRUE(g_scriptErrors.empty());

  // Fast-forward records the name and plays nothing.
  script->FastForward = 1;
  ASSERT_TRUE(Load("se1 t"));
  ASSERT_EQ(Run(1), 1);
  script->FastForward = 0;
  EXPECT_STREQ(SaveData.SeName, "t");
  EXPECT_EQ(Name(Ch(CHANNEL_SE)), "wav\\u.wav");

  EXPECT_EQ(RunText("se2 missing\r\nse s TWICE\r\nA=1"), 0);
  EXPECT_EQ(Var('A'), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ファイルが存在しない wav\\missing.wav", "パラメータが不正 TWICE"}));
}

TEST_F(SoundCommands, SoundWaitsEndAsTheirKindAllows) {
  OpenDevice();
  WriteTone("short", 0.1);
  WriteTone("long", 10, 1.0, true);
  // se3 waits for its sound to end.
  ASSERT_EQ(RunText("se3 short"), 1);
  EXPECT_FALSE(Ch(CHANNEL_SE).IsPlaying());

  struct Case {
    const char* name;
    const char* play;
    const char* wait;
    std::function<void()> arrange;
    int32_t c;
  } cases[] = {
      {"a click ends vo_wait", "vo long", "vo_wait", [] { InputPressedMask = INPUT_DECIDE; }, 1},
      {"a click ends bgm_wait", "bgm1 long", "bgm_wait", [] { InputPressedMask = INPUT_DECIDE; }, 1},
      {"a click ends se_wait when clicks may cut effects short", "se1 long", "se_wait",
       [] {
         EffectClickCancel = 1;
         InputPressedMask = INPUT_DECIDE;
       },
       1},
      {"Ctrl ends se_wait", "se1 long", "se_wait", [] { SetCtrlKeyHook([] { return true; }); }, 0},
      {"skip mode ends vo_wait", "vo long", "vo_wait", [this] { script->SetSkipMode(true); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RunText(c.play), 1);
    SaveData.Vars['C' - 'A'] = 0;
    c.arrange();
    ASSERT_EQ(RunText(c.wait), 1);
    EXPECT_EQ(Var('C'), c.c);
    EXPECT_EQ(InputPressedMask & INPUT_DECIDE, 0u);
    SetCtrlKeyHook(nullptr);
    EffectClickCancel = 0;
    script->SetSkipMode(false);
  }
  EXPECT_TRUE(Ch(CHANNEL_VOICE).IsPlaying() && Ch(CHANNEL_SE).IsPlaying() && Ch(CHANNEL_BGM).IsPlaying())
      << "the waits leave the sounds alone";

  // A click does not cut se_wait short unless the player allows it: it is
  // taken (C := 1) and the wait goes on to the end.
  ASSERT_EQ(RunText("se2 short"), 1);
  SaveData.Vars['C' - 'A'] = 0;
  InputPressedMask = INPUT_DECIDE;
  ASSERT_EQ(RunText("se_wait"), 1);
  EXPECT_FALSE(Ch(CHANNEL_SE).IsPlaying());
  EXPECT_EQ(Var('C'), 1);

  // Fast-forward does not wait.
  script->FastForward = 1;
  ASSERT_EQ(RunText("bgm_wait"), 1);
  EXPECT_TRUE(Ch(CHANNEL_BGM).IsPlaying());
}

TEST_F(SoundCommands, SePlaysAtTheEffectLevel) {
  OpenDevice(true);
  VolumeSe = 127;
  WriteTone("sine", 0.25);
  ASSERT_EQ(RunText("se2 sine"), 1);
  ASSERT_TRUE(WaitUntil([&] { return !Ch(CHANNEL_SE).IsPlaying(); }));
  MixOn(4096);
  std::vector<int16_t> mix = CloseAndReadMix();
  int peak = 0;
  for (int16_t v : mix) peak = std::max(peak, std::abs(int(v)));
  EXPECT_NEAR(peak, 16384, 2) << "level 127 is -6 dB";
}

TEST_F(SoundCommands, RestartSoundChannelPutsSavedSoundsBack) {
  OpenDevice();
  WriteTone("s", 0.5);
  WriteWav("m", NumberedMusic(22050, 1));
  script->Record = &SaveData;
  VolumeSe = 80;

  script->RestartSoundChannel(CHANNEL_SE, "s", 1);
  EXPECT_STREQ(SaveData.SeName, "s");
  EXPECT_EQ(+SaveData.SeLoop, 1);
  EXPECT_TRUE(Ch(CHANNEL_SE).IsPlaying());
  EXPECT_TRUE(Ch(CHANNEL_SE).GetLoop());
  EXPECT_EQ(Ch(CHANNEL_SE).GetVolume(), 80);

  // A switched-off channel or an empty name only records.
  VolumeSeXOn = 0;
  script->RestartSoundChannel(CHANNEL_SE_X, "s", 1);
  EXPECT_STREQ(SaveData.SeXName, "s");
  EXPECT_FALSE(Ch(CHANNEL_SE_X).HasBuffer());
  script->RestartSoundChannel(CHANNEL_SE, "", 0);
  EXPECT_FALSE(Ch(CHANNEL_SE).HasBuffer());
  EXPECT_STREQ(SaveData.SeName, "");

  // Looping music comes back through its loop point; music played once does not loop.
  std::strcpy(BgmLoopTable[0].Name, "M");
  BgmLoopTable[0].Position = 256;
  script->RestartSoundChannel(CHANNEL_BGM, "m", 1);
  EXPECT_STREQ(SaveData.BgmName, "m");
  EXPECT_EQ(BgmLoopActive, 1);
  EXPECT_EQ(BgmLoopPosition, 256u);
  EXPECT_TRUE(Ch(CHANNEL_BGM).IsPlaying());
  EXPECT_FALSE(Ch(CHANNEL_BGM).GetLoop());
  script->RestartSoundChannel(CHANNEL_BGM, "m", 0);
  EXPECT_EQ(BgmLoopActive, 0);

  // Spare channels are only released; names are cut to the record's cells.
  script->RestartSoundChannel(17, "s", 1);
  EXPECT_FALSE(Ch(17).HasBuffer());
  script->RestartSoundChannel(-1, "s", 1);
  script->RestartSoundChannel(CHANNEL_COUNT, "s", 1);
  const std::string longName(200, 'x');
  script->RestartSoundChannel(CHANNEL_SE_BGM, longName.c_str(), 0);
  EXPECT_EQ(std::string(SaveData.SeBgmName), longName.substr(0, 63));
  EXPECT_FALSE(Ch(CHANNEL_SE_BGM).HasBuffer());
}

TEST_F(SoundCommands, BrokenSoundFilesAreReportedByTheSoundReaders) {
  OpenDevice();
  WaveParts notWave;
  notWave.formType = 0x58564157;  // "WAVX"
  notWave.data = std::string(400, '\0');
  WriteWav("notwave", BuildWave(notWave));
  WriteWav("nofact", PcmWave(Sine(441, 1.0, 4410, 2, 44100), 2, 44100, false));
  ASSERT_EQ(RunText("se2 notwave\r\nA=1"), 1);
  EXPECT_EQ(Var('A'), 1);
  ASSERT_EQ(rig.boxes.size(), 1u);
  EXPECT_EQ(rig.boxes[0].caption, "MMSystem Error");
  EXPECT_NE(rig.boxes[0].text.find("(138)"), std::string::npos) << rig.boxes[0].text;
  EXPECT_FALSE(Ch(CHANNEL_SE).HasBuffer());
  // Streamed music needs its length.
  ASSERT_EQ(RunText("bgm1 nofact\r\nB=1"), 1);
  EXPECT_EQ(Var('B'), 1);
  EXPECT_EQ(rig.boxes.size(), 2u);
  EXPECT_FALSE(Ch(CHANNEL_BGM).HasBuffer());
  EXPECT_TRUE(g_scriptErrors.empty());
}
