// The config screen run through the interpreter with a fake clock and scheduled
// pointer moves and clicks: the sliders' values, the window's opacity, the
// sound switches, the sample voice and the page kept between openings.
#include "fixtures/sound_channels.h"
#include "fixtures/wave_writer.h"
#include "message_support.h"
#include "settings/chara_voice.h"
#include "script/config_screen.h"
#include "settings/host.h"
#include "settings/settings.h"
#include "sound/ds.h"

namespace {

class ConfigScreen : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    // A cast of two named characters with sample voices, and the rest.
    ParseCharaVoices(Utf8ToSjis("あかり,v_a0001,v_a0002,v_a\r\nみずき,v_b0001,v_b0002,v_b\r\nその他,,\r\n"), nullptr);
    for (const char* name : {"_Op1Back", "_Op2Back"})
      WritePicture(std::string("cg/") + name + ".psd", 64, 64, 0xFF102030);
    // Buttons over a 200x200 canvas at (781, 419): OK the top band, the page-1
    // buttons the next three; three frames each.
    const char* buttons[] = {"_Op_Ok", "_Op1Option", "_Op1Title", "_Op1End"};
    for (int i = 0; i < 4; ++i) WriteBand(buttons[i], 200, 40 * i);
    WriteBand("_Op_Page1", 300, 0);
    WriteBand("_Op_Page2", 300, 40);
    WritePicture("cg/_Op_Check.psd", 29, 29, 0xFFFFFFFF);
    WritePicture("cg/_Op2Check.psd", 25, 25, 0xFFFFFFFF);
    WritePicture("cg/_Op_Slide.psd", 28, 16, 0xFFC0C0C0, 2);
    WritePicture("cg/_Op2Smp1.psd", 30, 20, 0xFF00C000, 3);
    WritePicture("cg/win.psd", 1000, 170, 0xC0102030);
    ConfigPage = 0;
  }
  void TearDown() override {
    UseFallbackCharaVoices();
    ConfigPage = 0;
    MessageTest::TearDown();
  }
  void WriteBand(const std::string& name, int width, int top) {
    std::vector<TestPicture> frames;
    for (uint32_t colour : {0xFF808080u, 0xFFFFFFFFu, 0xFF404040u}) {
      TestPicture p(width, 200, 0);
      for (int y = top; y < top + 30; ++y)
        for (int x = 0; x < width; ++x) p.At(x, y) = colour;
      frames.push_back(p);
    }
    std::ofstream(dir.Path() + "/cg/" + name + ".psd", std::ios::binary) << MakePsd(LayeredPsd(frames, false));
  }
  // Input reaches the screen as the window's events do: in the frame pump.
  void At(int64_t fromNow, std::function<void()> f) {
    message_test::g_events.emplace(Clock() + fromNow, [f] { PostToMainLoop(f); });
  }
  void Point(int32_t x, int32_t y) { script->MouseX = x, script->MouseY = y; }
  static void Down() { InputHeldMask |= INPUT_DECIDE, InputPressedMask |= INPUT_DECIDE; }
  static void Up() { InputHeldMask &= ~INPUT_DECIDE; }
  // Runs the screen until the scheduled input leaves it.
  int Open() {
    const int r = script->RunConfigScreen();
    // A return to the title takes the screen down itself, later.
    EXPECT_EQ(script->IsConfigScreenOpen(), r == 1);
    return r;
  }
  struct SavedSettings {
    int32_t alpha = WindowAlpha, lumi2 = MessageReadedLumi2, bgm = VolumeBgm;
    uint8_t bgmOn = VolumeBgmOn, noActive = SystemNoActive, on0 = CharaVoiceOn[0];
    int32_t volume0 = CharaVoiceVolume[0];
    ~SavedSettings() {
      WindowAlpha = alpha, MessageReadedLumi2 = lumi2, VolumeBgm = bgm, VolumeBgmOn = bgmOn;
      SystemNoActive = noActive, CharaVoiceOn[0] = on0, CharaVoiceVolume[0] = volume0;
    }
  } savedSettings_;
};

TEST(ConfigValues, SlidersGiveTheirSettingsValues) {
  struct Case {
    int slider;
    int32_t p, value;
  } cases[] = {
      // Text speed: odd values only, 255 at the far left.
      {CONFIG_SLIDER_SPEED, 0, 255},         {CONFIG_SLIDER_SPEED, 1, 255},
      {CONFIG_SLIDER_SPEED, 2, 253},         {CONFIG_SLIDER_SPEED, 254, 1},
      {CONFIG_SLIDER_SPEED, 255, 1},         {CONFIG_SLIDER_WINDOW_ALPHA, 0, 0},
      {CONFIG_SLIDER_WINDOW_ALPHA, 255, 255},
      // Read-text brightness never reaches 255; its outline does.
      {CONFIG_SLIDER_READ_LUMI, 0, 254},     {CONFIG_SLIDER_READ_LUMI, 1, 254},
      {CONFIG_SLIDER_READ_LUMI, 2, 253},     {CONFIG_SLIDER_READ_LUMI, 255, 0},
      {CONFIG_SLIDER_READ_LUMI2, 0, 255},    {CONFIG_SLIDER_AUTO_WAIT, 204, 51},
      {CONFIG_SLIDER_SKIP_WAIT, 250, 5},
      // Characters: a 170-pixel track for 0..256.
      {CONFIG_SLIDER_CHARA_VOLUME, 0, 0},    {CONFIG_SLIDER_CHARA_VOLUME, 84, 127},
      {CONFIG_SLIDER_CHARA_VOLUME, 168, 254}, {CONFIG_SLIDER_CHARA_VOLUME, 169, 256},
  };
  for (const Case& c : cases) EXPECT_EQ(ConfigSliderValue(c.slider, c.p), c.value) << c.slider << " " << c.p;
}

TEST_F(ConfigScreen, DraggedKnobsSetTheirValuesAtOnce) {
  ASSERT_EQ(RunText("window 0 12 420 0 170 40 20 30 3 win 0 0\r\n"), 1);
  ASSERT_TRUE(S(31).IsVisible());
  int32_t speed = -1, alpha = -1, knobX = -1, knobFrame = -1, lumi = -1, windowShown = 1;
  At(50, [&] { windowShown = S(31).IsVisible(); });
  // Text speed: pressed on the track, dragged past its left end.
  At(100, [&] { Point(300, 169), Down(); });
  At(150, [&] { knobFrame = S(360).Frame(), Point(20, 300); });
  At(200, [&] { speed = MessageSpeed, knobX = S(360).X(), Up(); });
  // Window opacity: the window picture follows at once.
  At(300, [&] { Point(145 + 100, 240), Down(); });
  At(350, [&] { alpha = S(31).Alpha(), Up(); });
  // Read-text brightness at the far left: 254.
  At(400, [&] { Point(145, 314), Down(); });
  At(450, [&] { lumi = MessageReadedLumi, Up(); });
  At(500, [] { InputPressedMask |= INPUT_CANCEL; });
  EXPECT_EQ(Open(), 0);
  EXPECT_EQ(windowShown, 0);
  EXPECT_EQ(knobFrame, 1);
  EXPECT_EQ(speed, 255);
  EXPECT_EQ(knobX, 145 - 14);
  EXPECT_EQ(MessageSpeed, 255);
  EXPECT_EQ(alpha, 100);
  EXPECT_EQ(WindowAlpha, 100);
  EXPECT_EQ(lumi, 254);
  // Left: the screen's sprites go, the scene comes back.
  EXPECT_FALSE(S(330).IsReady());
  EXPECT_FALSE(S(360).IsReady());
  EXPECT_TRUE(S(31).IsVisible());
  EXPECT_TRUE(boxes.empty());
  // Leaving wrote the settings file.
  std::ifstream ini(dir.Path() + "/" + SettingsFileName(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  const size_t message = text.find("[Message]\r\n");
  ASSERT_NE(message, std::string::npos);
  EXPECT_EQ(text.find("Speed=255\r\n", message), message + 11);
  EXPECT_NE(text.find("Alpha=100\r\n"), std::string::npos);
}

TEST_F(ConfigScreen, TheTitleAndEndButtonsAskThroughTheWindow) {
  ASSERT_EQ(RunText("A=1\r\n"), 1);
  static int titleAsked, closeAsked;
  titleAsked = closeAsked = 0;
  const THost saved = Host;
  Host.Close = [] { ++closeAsked; };
  // Yes to the title question: the screen ends on the next pass, unsaved.
  Host.MnTitleClick = [] {
    ++titleAsked;
    MainForm->ReturnToTitle = 1;
  };
  TMainFormState form;
  MainForm = &form;
  // With a main form the pump takes the pointer from it.
  At(100, [&] { form.MouseX = 781 + 10, form.MouseY = 419 + 120 + 5, Down(); });  // end
  At(150, [&] { Up(); });
  At(200, [&] { form.MouseY = 419 + 80 + 5, Down(); });  // title
  EXPECT_EQ(Open(), 1);
  MainForm = nullptr;
  Host = saved;
  EXPECT_EQ(closeAsked, 1);
  EXPECT_EQ(titleAsked, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/" + SettingsFileName()));
}

TEST_F(ConfigScreen, MarksMoveOnlyWhenTheOtherPlaceIsClicked) {
  ASSERT_EQ(RunText("A=1\r\n"), 1);
  SystemNoActive = 0;  // the mark stands at (856, 197)
  uint8_t afterSamePlace = 9, afterOtherPlace = 9;
  int32_t markX = -1;
  At(100, [&] { Point(856 + 5, 197 + 5), Down(); });
  At(150, [&] { afterSamePlace = SystemNoActive, Up(); });
  At(200, [&] { Point(681 + 28, 197 + 28), Down(); });
  At(250, [&] { afterOtherPlace = SystemNoActive, markX = S(351).X(), Up(); });
  At(300, [] { InputPressedMask |= INPUT_CANCEL; });
  Open();
  EXPECT_EQ(afterSamePlace, 0);
  EXPECT_EQ(afterOtherPlace, 1);
  EXPECT_EQ(markX, 681);
}

TEST_F(ConfigScreen, SoundSwitchesSamplesAndThePageKeptBetweenOpenings) {
  OpenChannels sound;
  ASSERT_TRUE(sound.Opened());
  const std::string tone = PcmWave(Sine(440, 0.2, 22050 * 30, 1, 22050), 1, 22050);
  WriteBytes(dir.Path() + "/wav/music.wav", tone);
  WriteBytes(dir.Path() + "/wav/v_a0001.wav", tone);
  ASSERT_EQ(RunText("A=1\r\n"), 1);
  CDSB* bgm = Channels[CHANNEL_BGM];
  CDSB* voice = Channels[CHANNEL_VOICE];
  ASSERT_TRUE(bgm->Load("wav\\music.wav"));
  bgm->Play(true);
  VolumeBgmOn = 1;
  CharaVoiceOn[0] = 1;
  CharaVoiceVolume[0] = 200;
  VolumeVoice = 128;

  struct Seen {
    bool playing = false, markShown = false;
    uint8_t on = 9;
  } off, on;
  bool samplePlays = false, rowFiveShown = true;
  int sampleLevel = -1;
  std::string sampleName;
  int32_t volumeAtRight = -1, volumeAtLeft = -1;
  uint8_t charaOn = 9;
  At(50, [] { InputPressedMask |= INPUT_PAGE_UP; });  // to page 2
  At(100, [&] {
    rowFiveShown = S(364).IsReady();  // the demo has four named characters
    Point(16 + 3, 107 + 3), Down();
  });
  At(150, [&] { off = {bgm->IsPlaying(), S(340).IsVisible(), VolumeBgmOn}, Up(); });
  At(200, [] { InputPressedMask |= INPUT_DECIDE; });
  At(250, [&] { on = {bgm->IsPlaying(), S(340).IsVisible(), VolumeBgmOn}; });
  // The first character's sample, its volume track, its switch.
  At(300, [&] { Point(106 + 5, 278 + 5), Down(); });
  At(350, [&] {
    samplePlays = voice->IsPlaying(), sampleName = voice->Name(), sampleLevel = voice->GetVolume();
    Up();
  });
  At(400, [&] { Point(70 + 150, 336), Down(); });
  At(420, [&] { Point(70 + 400, 336); });
  At(450, [&] { volumeAtRight = CharaVoiceVolume[0], Point(0, 336); });
  At(500, [&] { volumeAtLeft = CharaVoiceVolume[0], Up(); });
  At(550, [&] { Point(211 + 1, 295 + 1), Down(); });
  At(600, [&] { charaOn = CharaVoiceOn[0], Up(); });
  At(650, [] { InputPressedMask |= INPUT_CANCEL; });
  EXPECT_EQ(Open(), 0);

  EXPECT_FALSE(rowFiveShown);
  EXPECT_FALSE(off.playing);
  EXPECT_TRUE(off.markShown);
  EXPECT_EQ(off.on, 0);
  EXPECT_TRUE(on.playing);  // looping music comes back
  EXPECT_FALSE(on.markShown);
  EXPECT_EQ(on.on, 1);
  EXPECT_TRUE(samplePlays);
  EXPECT_EQ(sampleName, "wav\\v_a0001.wav");
  EXPECT_EQ(sampleLevel, 200 * 128 / 256);
  EXPECT_EQ(volumeAtRight, 256);
  EXPECT_EQ(volumeAtLeft, 0);
  EXPECT_EQ(charaOn, 0);
  EXPECT_FALSE(voice->IsPlaying());  // leaving stops the sample
  EXPECT_EQ(ConfigPage, 1);

  // Opened again: the second page, its tab marked.
  int tabFrame = -1;
  At(100, [&] { tabFrame = S(333).Frame(), InputPressedMask |= INPUT_CANCEL; });
  Open();
  EXPECT_EQ(tabFrame, 2);

}

}  // namespace
