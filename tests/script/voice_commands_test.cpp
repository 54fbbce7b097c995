// Voices: the character voice table, the voice statements, their playback on
// the voice channels and the speaker pans.
#include <cstring>

#include "files/arc_file.h"
#include "files/read_list.h"
#include "fixtures/archive_writer.h"
#include "platform/acm.h"
#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/sound_commands_support.h"
#include "script/title_menu.h"
#include "settings/chara_voice.h"

namespace {
const std::string kLimit = "vo が１スクリプト中の制限 4096 を越えました\nファイルを分割して下さい ";
const std::string kTooLong = "音声ファイル名の長さは６３文字までです。 ";

int Peak(const std::vector<int16_t>& mix) {
  int peak = 0;
  for (int16_t v : mix) peak = std::max(peak, std::abs(int(v)));
  return peak;
}
}  // namespace

using VoiceCommands = SoundCommandTest;

// The game's table as its file gives it: records in order, each tied to its own
// pair of settings, the prefix lists ending with a null.
TEST(CharaVoiceTable, TheFileGivesTheRecordsInOrder) {
  int bad = -1;
  ASSERT_TRUE(ParseCharaVoices(kTestCast, &bad));
  EXPECT_EQ(CharaVoiceEntries, 4);
  const char* names[] = {"あかり", "みずき", "先生", "その他"};
  for (int i = 0; i < 4; ++i) {
    const tagCHARA_VOICE& r = CharaVoices[i];
    ASSERT_NE(r.Name, nullptr);
    EXPECT_EQ(SjisToUtf8(r.Name), names[i]);
    EXPECT_EQ(r.On, &CharaVoiceOn[i]) << "the settings are the record's switch";
    EXPECT_EQ(r.Volume, &CharaVoiceVolume[i]);
    for (const char* sample : r.Sample) EXPECT_EQ(std::strlen(sample), 7u);
  }
  EXPECT_STREQ(CharaVoices[2].Prefix[0], "v_c");
  EXPECT_STREQ(CharaVoices[2].Prefix[1], "v_t");
  EXPECT_EQ(CharaVoices[2].Prefix[2], nullptr);
  EXPECT_EQ(CharaVoices[3].Prefix[0], nullptr) << "the last record answers for everyone else";
  EXPECT_EQ(CharaVoices[4].Name, nullptr);
  EXPECT_EQ(CharaVoices[4].On, &CharaVoiceOn[4]);
  UseFallbackCharaVoices();
}

// Good texts and damaged ones (with the line the damage is on); a damaged text
// leaves the one record that claims every voice.
TEST(CharaVoiceTable, DamagedTextsFallBackToOneRecordForEveryone) {
  std::string twenty, twentyOne, prefixes29 = "x", prefixes30 = "x";
  for (int i = 0; i < 21; ++i) (i < 20 ? twenty : twentyOne) += "c" + std::to_string(i) + ",,,p" + std::to_string(i) + "\n";
  twentyOne = twenty + twentyOne;
  for (int i = 0; i < 29; ++i) prefixes29 += i == 0 ? ",,,a" : ",a";
  prefixes30 = prefixes29 + ",b";
  struct Case {
    std::string text;
    bool good;
    int entries, badLine;
  } cases[] = {
      {"a", true, 1, 0},                                  // a name alone: claims everyone
      {"\n; comment\r\n  a , s1 , s2 , v_a  \r\n\n", true, 1, 0},
      {"a,,,v_a\nb", true, 2, 0},                          // no sample voices
      {twenty, true, 20, 0},
      {prefixes29, true, 1, 0},
      {"", false, 1, 0},                                   // no record
      {"; only a comment\r\n", false, 1, 0},
      {twentyOne, false, 1, 21},
      {prefixes30, false, 1, 1},
      {"a,,,v_a\n,s,s,v_b\n", false, 1, 2},               // no name
      {"a,,,v_ab\n", false, 1, 1},                         // a prefix of four bytes
      {"a,,,v_a,\n", false, 1, 1},                         // an empty prefix
      {"a,,,v\x01a\n", false, 1, 1},                       // a control byte
      {std::string("a,,,v_a\n\0", 10), false, 1, 0},       // a zero byte
      {"a," + std::string(64, 's') + ",,v_a\n", false, 1, 1},
      {std::string(64, 'n') + ",,,v_a\n", false, 1, 1},
  };
  for (const Case& c : cases) {
    int bad = -1;
    EXPECT_EQ(ParseCharaVoices(c.text, &bad), c.good) << c.text;
    EXPECT_EQ(CharaVoiceEntries, c.entries) << c.text;
    if (!c.good) {
      EXPECT_EQ(bad, c.badLine) << c.text;
      EXPECT_EQ(SjisToUtf8(CharaVoices[0].Name), "その他");
      EXPECT_EQ(CharaVoices[0].Prefix[0], nullptr);
      EXPECT_EQ(CharaVoices[1].Name, nullptr);
    }
  }
  UseFallbackCharaVoices();
  CharaVoiceOn[0] = 1;
  CharaVoiceVolume[0] = 99;
  EXPECT_EQ(CharaVoiceLevel("v_a0001"), 99);
  EXPECT_EQ(CharaVoiceLevel("anything"), 99);
  CharaVoiceVolume[0] = 255;
}

// A line may name the character's title greeting and meter tag ("title=",
// "tag=", keys in any case) anywhere after the name; the other fields keep
// their places, so a table without them reads as before.
TEST(CharaVoiceTable, TitleGreetingsAndMeterTagsAreKeyedFields) {
  ASSERT_TRUE(ParseCharaVoices("a,s1,s2,v_a,title=v_a9001,tag=_KoTag1\n"
                               "b,TAG = tb ,Title=tt,,,v_b\n"
                               "c,,,v_c\n"
                               "d,title=,tag=td\n",
                               nullptr));
  EXPECT_EQ(CharaVoiceEntries, 4);
  EXPECT_STREQ(CharaVoices[0].Sample[1], "s2");
  EXPECT_STREQ(CharaVoices[0].Prefix[0], "v_a");
  EXPECT_EQ(CharaVoices[0].Prefix[1], nullptr);
  EXPECT_STREQ(CharaVoices[0].TitleVoice, "v_a9001");
  EXPECT_STREQ(CharaVoices[1].TitleVoice, "tt");
  EXPECT_STREQ(CharaVoices[1].Sample[0], "");
  EXPECT_STREQ(CharaVoices[1].Prefix[0], "v_b");
  EXPECT_STREQ(CharaVoices[2].TitleVoice, "");
  EXPECT_STREQ(CharaVoices[3].TitleVoice, "");
  EXPECT_EQ(CharaVoices[3].Prefix[0], nullptr);
  // The meter's characters are the lines that name a tag, in order.
  EXPECT_STREQ(CharaMeterTag(0), "_KoTag1");
  EXPECT_STREQ(CharaMeterTag(1), "tb");
  EXPECT_STREQ(CharaMeterTag(2), "td");
  EXPECT_EQ(CharaMeterTag(3), nullptr);
  EXPECT_EQ(TitleVoicePath(0), "wav\\v_a9001.wav");
  EXPECT_EQ(TitleVoicePath(2), "");
  EXPECT_EQ(TitleVoicePath(4), "") << "no fifth record";
  EXPECT_EQ(AffectionTagPath(1), "cg\\tb.psd");
  EXPECT_EQ(AffectionTagPath(3), "");

  for (const char* damaged : {"a,title=x,title=y\n", "a,,,v_a,tag=x,tag=y\n",
                              "a,title=\x01\n"}) {
    int bad = -1;
    EXPECT_FALSE(ParseCharaVoices(damaged, &bad)) << damaged;
    EXPECT_EQ(bad, 1) << damaged;
  }
  int bad = -1;
  EXPECT_FALSE(ParseCharaVoices("a,tag=" + std::string(64, 't') + "\n", &bad));
  UseFallbackCharaVoices();
  EXPECT_EQ(TitleVoicePath(0), "");
  EXPECT_EQ(CharaMeterTag(0), nullptr);
}

TEST_F(VoiceCommands, LevelsComeFromTheRecordOfTheNamesPrefix) {
  for (int i = 0; i < 4; ++i) CharaVoiceVolume[i] = 100 + i;
  CharaVoiceOn[1] = 0;
  struct Case {
    const char* name;
    int32_t level;
  } cases[] = {
      {"v_a0001", 100}, {"V_A0001", 100}, {"v_A", 100},       // ASCII letters in any case
      {"v_b0001", 0},                                        // switched off
      {"v_t0003", 102},                                      // a second prefix of record 2
      {"x0001", 103},   {"v_", 103},      {"", 103},          // nobody's: the last record
      {"\x82\xa0\x82\xa9", 103},                             // a two-byte name
  };
  for (const Case& c : cases) EXPECT_EQ(CharaVoiceLevel(c.name), c.level) << c.name;
  CharaVoiceOn[3] = 0;
  EXPECT_EQ(CharaVoiceLevel("x0001"), 0);
  CharaVoiceVolume[0] = 9999;
  EXPECT_EQ(CharaVoiceLevel("v_a0001"), 256) << "clamped";
}

// Scripts start with a line break: a voice command glued to the file's marker
// byte gets no read-id.
TEST_F(VoiceCommands, VoiceStatementsRecordTheMessage) {
  ASSERT_EQ(RunText("\r\nvo v_a0001\r\nA=1"), 1);
  EXPECT_STREQ(SaveData.VoiceName, "v_a0001");
  EXPECT_EQ(+SaveData.ReadId, 0);
  ASSERT_EQ(RunText("\r\nvo v_a0001\r\nvox v_b0001:v_a0002\r\nvo2 v_c0001"), 1);
  EXPECT_STREQ(SaveData.VoiceName, "v_b0001:v_a0002") << "vo2 plays without recording";
  EXPECT_EQ(+SaveData.ReadId, 1);
  ASSERT_EQ(RunText("vo a\r\nvo b\r\nvol v_c0002"), 1);
  EXPECT_STREQ(SaveData.VoiceName, "v_c0002");
  ASSERT_EQ(RunText("vo a\r\nvor v_c0003"), 1);
  EXPECT_STREQ(SaveData.VoiceName, "v_c0003");
  EXPECT_EQ(Messages(), std::vector<std::string>{});

  // 62 bytes is the longest list; a longer one is dropped.
  const std::string list62(62, 'x'), list63(63, 'y');
  ASSERT_EQ(RunText("vo " + list62), 1);
  EXPECT_EQ(std::string(SaveData.VoiceName), list62);
  ASSERT_EQ(RunText("vo " + list63 + "\r\nA=5"), 1);
  EXPECT_STREQ(SaveData.VoiceName, "");
  EXPECT_EQ(Var('A'), 5);
  EXPECT_EQ(Messages(), std::vector<std::string>{kTooLong});

  // With read marks off every message is read-id 0; vo_sel takes an id only.
  SaveData.Flags[FLAG_READ_MARKS_OFF] = 1;
  ASSERT_EQ(RunText("vo a\r\nvo b"), 1);
  EXPECT_EQ(+SaveData.ReadId, 0);
  SaveData.Flags[FLAG_READ_MARKS_OFF] = 0;
  ASSERT_EQ(RunText("\r\nvo a\r\nvo_sel 2\r\nvo c\r\nvo_sel 0"), 1);
  EXPECT_EQ(+SaveData.ReadId, 5) << "vo_sel 2 took ids 1 to 3, vo c 4";
  EXPECT_STREQ(SaveData.VoiceName, "");
}

TEST_F(VoiceCommands, TheReadRegistryLimitIsReportedOncePerFamily) {
  std::string text;
  for (int i = 0; i < 4096 + 3; ++i) text += "vo x\r\n";
  text += "vo_sel 1\r\nvo_sel 1\r\n";
  ASSERT_EQ(RunText(text), 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{kLimit, kLimit}));
  EXPECT_EQ(+SaveData.ReadId, 0);
  // The same script run again says nothing more.
  g_scriptErrors.clear();
  ASSERT_EQ(RunText(text), 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(VoiceCommands, UnreadVoicedMessagesEndSkipAutoAndFastForward) {
  ASSERT_TRUE(Load("\r\nvo a\r\nvo b\r\n"));
  ReadList.IsRead(script->ScriptPath, 0, true);
  // A read message leaves the modes alone.
  script->SetAutoMode(true);
  script->SetSkipMode(true);
  script->FastForward = 1;
  ASSERT_EQ(script->ExecuteStatement(), 1);
  EXPECT_TRUE(script->IsAutoMode() && script->IsSkipMode());
  EXPECT_EQ(script->FastForward, 1);
  // The unread one ends them, each by its setting.
  SkipUnread = 1;
  Skip2Unread = 0;
  SelectUnread = 1;
  ASSERT_EQ(script->ExecuteStatement(), 1);
  EXPECT_FALSE(script->IsAutoMode());
  EXPECT_EQ(script->FastForward, 0);
  // The scene rebuilt at the end of fast-forward ends skip as well; without
  // fast-forward skip ends by its own setting only.
  EXPECT_FALSE(script->IsSkipMode());
  for (uint8_t skip2 : {0, 1}) {
    Skip2Unread = skip2;
    ASSERT_TRUE(Load("\r\nvo a\r\nvo b\r\n"));
    script->SetSkipMode(true);
    ASSERT_EQ(script->ExecuteStatement(), 1);
    ASSERT_EQ(script->ExecuteStatement(), 1);
    EXPECT_EQ(script->IsSkipMode(), skip2 == 0);
  }
  // The debug jump to a line runs on through unread messages.
  ASSERT_TRUE(Load("\r\nvo a\r\nvo b\r\n"));
  script->FastForward = 1;
  DebugSkipToLine = 5;
  ASSERT_EQ(script->ExecuteStatement(), 1);
  ASSERT_EQ(script->ExecuteStatement(), 1);
  DebugSkipToLine = 0;
  EXPECT_EQ(script->FastForward, 1);
}

TEST_F(VoiceCommands, VoicesArePackedOntoTheVoiceChannels) {
  OpenDevice();
  for (const char* name : {"v_a0001", "v_b0001", "v_c0001", "v_a0002-2", "v_a0002"}) WriteTone(name, 1.0);
  VolumeVoice = 200;
  CharaVoiceVolume[2] = 128;
  CharaVoiceOn[0] = 0;
  // The switched-off character and the missing file take no channel.
  ASSERT_EQ(RunText("vo v_a0001:missing:v_c0001:v_b0001"), 1);
  EXPECT_EQ(Name(Ch(5)), "wav\\v_c0001.wav");
  EXPECT_EQ(Ch(5).GetVolume(), 100) << "200 x 128 / 256";
  EXPECT_EQ(Name(Ch(6)), "wav\\v_b0001.wav");
  EXPECT_EQ(Ch(6).GetVolume(), 199) << "200 x 255 / 256";
  EXPECT_TRUE(Ch(5).IsPlaying() && Ch(6).IsPlaying());
  EXPECT_FALSE(Ch(7).HasBuffer());

  // With a given name entered, "-2" recordings take the place of the others.
  CharaVoiceOn[0] = 1;
  SetCell(UserName, sizeof UserName, "Taro");
  ASSERT_EQ(RunText("vo2 v_a0002:v_a0001"), 1);
  EXPECT_EQ(Name(Ch(5)), "wav\\v_a0002-2.wav");
  EXPECT_EQ(Name(Ch(6)), "wav\\v_a0001.wav");
  UserName[0] = 0;
  ASSERT_EQ(RunText("vo2 v_a0002"), 1);
  EXPECT_EQ(Name(Ch(5)), "wav\\v_a0002.wav");

  // Ten channels at most.
  std::string eleven;
  for (int i = 0; i < 11; ++i) {
    WriteTone("n" + std::to_string(i), 0.2);
    eleven += (i ? ":n" : "n") + std::to_string(i);
  }
  ASSERT_EQ(RunText("vo " + eleven), 1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Name(Ch(5 + i)), "wav\\n" + std::to_string(i) + ".wav");
  EXPECT_FALSE(Ch(15).HasBuffer());
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(VoiceCommands, PlaybackFollowsTheVoiceSettings) {
  OpenDevice();
  WriteTone("v_a0001", 5.0);
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"Ctrl held", [] { InputHeldMask = INPUT_CTRL; }},
      {"skip mode", [this] { script->SetSkipMode(true); }},
      {"auto play without voices", [this] { script->SetAutoMode(true), SkipVoice = 1; }},
      {"voice level 0", [] { VolumeVoice = 0; }},
      {"voices off", [] { VolumeVoOn = 0; }},
      {"after a backlog jump", [this] { script->BacklogVoiceKept = 1; }},
      {"fast-forward", [this] { script->FastForward = 1; }},
  };
  SkipUnread = Skip2Unread = SelectUnread = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ch(5).Release();
    c.arrange();
    ASSERT_EQ(RunText("vo v_a0001"), 1);
    EXPECT_FALSE(Ch(5).HasBuffer());
    InputHeldMask = 0;
    script->SetSkipMode(false);
    script->SetAutoMode(false);
    SkipVoice = 0;
    VolumeVoice = 100;
    VolumeVoOn = 1;
    script->BacklogVoiceKept = 0;
    script->FastForward = 0;
  }
  ASSERT_EQ(RunText("vo v_a0001"), 1);
  EXPECT_TRUE(Ch(5).IsPlaying());

  // A message without a voice fades the voices out, unless they play on to the next one.
  VolumeVoice = 100;
  ASSERT_EQ(RunText("vo \"\""), 1);
  EXPECT_EQ(Ch(5).FadeLevel(), 100 - 20) << "one frame at the end of the script";
  EXPECT_EQ(Ch(5).FadeStep(), -20);
  ASSERT_EQ(RunText("vo v_a0001"), 1);
  VoiceNext = 1;
  ASSERT_EQ(RunText("vo \"\""), 1);
  EXPECT_EQ(Ch(5).FadeStep(), 0);
  EXPECT_TRUE(Ch(5).IsPlaying());

  // The backlog's voices: its own switch, unless forced.
  Ch(5).Release();
  SetCell(SaveData.Backlog[7].VoiceName, sizeof SaveData.Backlog[7].VoiceName, "v_a0001");
  LogVoice = 0;
  script->PlayVoice(1, 7, 0, nullptr);
  EXPECT_FALSE(Ch(5).HasBuffer());
  script->PlayVoice(1, 7 + 256, 1, nullptr);
  EXPECT_TRUE(Ch(5).IsPlaying());
}

TEST_F(VoiceCommands, AMessageWithoutVoiceBringsTheSilencedEffectBack) {
  OpenDevice();
  WriteTone("x", 2.0);
  VolumeSeX = 30;
  VolumeSexOff = 1;
  ASSERT_EQ(RunText("sex x\r\nvo \"\""), 1);
  CDSB& seX = Ch(CHANNEL_SE_X);
  // The end of the script has run the first frame.
  EXPECT_EQ(seX.FadeStep(), 3);
  EXPECT_EQ(seX.FadeLevel(), 3);
  const int levels[] = {6, 9, 12, 15, 18, 21, 24, 27, 30};
  for (int level : levels) {
    PumpSound();
    EXPECT_EQ(seX.FadeLevel(), level == 30 ? -1 : level);
  }
  EXPECT_EQ(seX.FadeStep(), 0);
  EXPECT_EQ(seX.GetVolume(), 30);
  // Not while a fade runs.
  seX.StartFadeOut(30, -5);
  ASSERT_EQ(RunText("vo \"\""), 1);
  EXPECT_EQ(seX.FadeStep(), -5);
}

TEST_F(VoiceCommands, VoicesSoundAtTheirCharactersLevel) {
  OpenDevice(true);
  WriteTone("v_a0001", 0.25, 0.25);
  WriteTone("v_b0001", 0.25, 1.0);
  VolumeVoice = 255;
  CharaVoiceOn[0] = 0;
  CharaVoiceVolume[1] = 128;
  ASSERT_EQ(RunText("vo v_a0001:v_b0001"), 1);
  EXPECT_FALSE(Ch(6).HasBuffer());
  ASSERT_TRUE(WaitUntil([&] { return !Ch(5).IsPlaying(); }));
  MixOn(4096);
  EXPECT_NEAR(Peak(CloseAndReadMix()), 16384, 2) << "the second voice alone, at 255 x 128 / 256 = 127: -6 dB";
}

TEST_F(VoiceCommands, VoiceFadeStepsDownPerFrame) {
  OpenDevice(true);
  WriteTone("v_a0001", 2.0);
  VolumeVoice = 100;
  CharaVoiceVolume[0] = 256;
  ASSERT_EQ(RunText("vo v_a0001"), 1);
  MixOn(4096);
  ASSERT_EQ(RunText("vo \"\""), 1);
  for (int i = 0; i < 5; ++i) {
    MixOn(4096);
    PumpSound();
  }
  EXPECT_FALSE(Ch(5).HasBuffer());
  MixOn(4096);
  std::vector<int16_t> mix = CloseAndReadMix();
  std::vector<int> plateaus = PeakPlateaus(mix, 1024);
  ASSERT_GE(plateaus.size(), 6u);
  const int levels[] = {100, 80, 60, 40, 20};
  for (int i = 0; i < 5; ++i)
    EXPECT_NEAR(plateaus[i], std::lround(32767 * std::pow(10.0, VolumeTable[levels[i]] / 2000.0)), 40) << levels[i];
  EXPECT_EQ(plateaus[5], 0);
}

TEST_F(VoiceCommands, VorbisVoicePlaysAsTheReferenceDecodesIt) {
  rig.RegisterCodec();
  OpenDevice(true);
  std::vector<int16_t> pcm(size_t(44100 * 0.6) * 2);
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    double t = double(i) / 44100;
    pcm[2 * i] = int16_t(std::lround(9000 * std::sin(2 * M_PI * 523 * t)));
    pcm[2 * i + 1] = int16_t(std::lround(9000 * std::sin(2 * M_PI * 659 * t)));
  }
  std::string ogg = EncodeVorbis(PcmWave(pcm, 2, 44100), dir.Path());
  ASSERT_FALSE(ogg.empty()) << "oggenc (vorbis-tools) is needed";
  const std::vector<int16_t> reference = ReferenceDecode(ogg);
  WriteWav("v_a0001", VorbisWave(ogg, WAVE_FORMAT_VORBIS1));
  VolumeVoice = 255;
  CharaVoiceVolume[0] = 256;  // the config screen's top: the voice at full level
  ASSERT_EQ(RunText("vo v_a0001"), 1);
  ASSERT_TRUE(WaitUntil([&] { return !Ch(5).IsPlaying(); }));
  MixOn(4096);
  EXPECT_TRUE(rig.boxes.empty());
  std::vector<int16_t> mix = CloseAndReadMix();
  size_t r0 = FirstSound(reference), o0 = FirstSound(mix);
  ASSERT_GE(o0, r0);
  ASSERT_GE(mix.size(), o0 - r0 + reference.size());
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), mix.begin() + long(o0 - r0)));
}

TEST_F(VoiceCommands, VoxPansTowardTheSpeaker) {
  OpenDisplay();
  ASSERT_TRUE(Sprites[16]->CreateBox(200, 400, 1, false, false));
  Sprites[16]->SetPos(300, 0);
  SetCell(SaveData.SlotName[1], sizeof SaveData.SlotName[1], "V_A_smile");
  SetCell(SaveData.SlotName[2], sizeof SaveData.SlotName[2], "v_b_angry");
  ASSERT_TRUE(Sprites[12]->CreateBox(200, 400, 1, false, false));
  Sprites[12]->SetPos(40, 0);
  struct Case {
    const char* text;
    int32_t target, step;
  } cases[] = {
      {"vox v_a0001", -300, -15},             // the centre character, over 20 frames
      {"set_pan 10\r\nvox v_a0001", -300, -30},
      {"vox v_b0001", -40, -2},               // the left character
      {"vox v_a0001+v_b0001", 0, 0},          // several speakers: back to the middle
      {"vox v_c0001", 0, 0},                  // nobody on screen
      {"pan -60", -60, -3},
      {"pan 100000", 32767, 1638},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PanFrames = 0;
    Display->SetScroll(0);
    ASSERT_EQ(RunText(c.text), 1);
    EXPECT_EQ(Display->ScrollTarget(), c.target);
    EXPECT_EQ(Display->ScrollStep(), c.step);
    EXPECT_EQ(+SaveData.ScreenPan, c.target == 32767 ? 32767 : c.target);
  }
  EXPECT_EQ(PanFrames, 20);

  // The player may keep the screen still.
  Display->SetScroll(0);
  DisplayVoicePan = 0;
  ASSERT_EQ(RunText("vox v_a0001\r\npan 50"), 1);
  EXPECT_EQ(Display->ScrollTarget(), 0);
  DisplayVoicePan = 1;

  // pan_wait: frames move the screen to the target, 15 pixels a frame; the
  // last step stops on it. Skipping jumps there at once.
  static int64_t now;
  SetClockHook([] { return now; }, [](int64_t ms) { now += ms; });
  const int64_t start = now;
  ASSERT_EQ(RunText("vox v_a0001\r\npan_wait"), 1);
  EXPECT_EQ(Display->Scroll(), -300);
  EXPECT_EQ(Display->ScrollStep(), 0);
  EXPECT_GE(now - start, 19 * 16) << "about 20 frames";
  ASSERT_EQ(RunText("pan 90\r\nB=1"), 1);
  script->SetSkipMode(true);
  ASSERT_EQ(RunText("pan 0\r\npan_wait"), 1);
  script->SetSkipMode(false);
  EXPECT_EQ(Display->Scroll(), 0);

  // Fast-forward sets the scroll at once: to X for pan, else to the middle.
  SelectUnread = 0;
  script->FastForward = 1;
  ASSERT_TRUE(Load("pan 50"));
  ASSERT_EQ(Run(1), 1);
  EXPECT_EQ(Display->Scroll(), 50);
  EXPECT_EQ(+SaveData.ScreenPan, 50);
  ASSERT_TRUE(Load("vo v_a0001"));
  ASSERT_EQ(Run(1), 1);
  EXPECT_EQ(Display->Scroll(), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(VoiceCommands, CalcPanMakesThePanPartOfTheLayers) {
  OpenDisplay();
  ASSERT_TRUE(Sprites[16]->CreateBox(10, 10, 1, false, false));
  Sprites[16]->SetPos(10, 20);
  ASSERT_TRUE(Sprites[0]->CreateBox(10, 10, 1, false, false));
  SaveData.SlotX[0] = 3;
  SaveData.SlotX[1] = 10;
  SaveData.SlotX[5] = INT32_MIN + 5;
  SaveData.ScreenPan = -300;
  Display->SetScroll(-300);
  ASSERT_EQ(RunText("calc_pan"), 1);
  EXPECT_EQ(+SaveData.SlotX[0], 3 - 100) << "background layers move a third";
  EXPECT_EQ(+SaveData.SlotX[1], 10 - 300);
  EXPECT_EQ(+SaveData.SlotX[2], -300);
  EXPECT_EQ(+SaveData.SlotX[5], INT32_MIN) << "clamped";
  EXPECT_EQ(Sprites[16]->X(), -290);
  EXPECT_EQ(Sprites[16]->Y(), 20);
  EXPECT_EQ(Sprites[0]->X(), -97);
  EXPECT_EQ(Display->Scroll(), 0);
  EXPECT_EQ(+SaveData.ScreenPan, 0);
}

TEST_F(VoiceCommands, SoundsInTheSoundArchivePlayAsLooseOnes) {
  OpenDevice();
  const std::string tone = PcmWave(Sine(441, 1.0, 4410, 2, 44100), 2, 44100);
  ArchiveWriter().Add("v_b0001.wav", tone).Add("v_b0001-2.wav", tone).Add("chime.wav", tone).Write(
      dir.Path() + "/wav.dat", false);
  WaveArc = new CArcFile;
  ASSERT_TRUE(WaveArc->Open("wav.dat", false));
  SetCell(UserName, sizeof UserName, "Taro");
  ASSERT_EQ(RunText("\r\nvo v_b0001\r\nse2 chime"), 1);
  EXPECT_EQ(Name(Ch(5)), "wav\\v_b0001-2.wav");
  EXPECT_EQ(Name(Ch(CHANNEL_SE)), "wav\\chime.wav");
  EXPECT_TRUE(Ch(5).HasBuffer() && Ch(CHANNEL_SE).HasBuffer());
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}
