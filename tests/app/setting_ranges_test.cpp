// Every numeric key of the settings file at the ends of int, at -1 and at 0,
// on a real main form with its real option dialog, config screen, display,
// sprites and sound: the file is read, the option dialog is shown over it and
// closed with OK, the in-game config screen is opened over that (both pages,
// a knob dragged on each), and the game goes on through a click wait and a
// line of text. Nothing may fail on the way (the sanitizer build watches the
// arithmetic), the dialog shows the held value, and what is kept and written
// back lies in the key's range.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/main_form.h"
#include "engine_support.h"
#include "dialogs/forms.h"
#include "dialogs/option_form.h"
#include "fixtures/ini_value.h"
#include "fixtures/psd_writer.h"
#include "fixtures/qt_app.h"
#include "fixtures/setting_ranges.h"
#include "fixtures/temp_dir.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/boxes.h"
#include "platform/sjis.h"
#include "script/config_screen.h"
#include "script/input_words.h"
#include "script/save_data.h"
#include "script/script.h"
#include "settings/chara_voice.h"
#include "settings/settings.h"
#include "sound/ds.h"

namespace fs = std::filesystem;

namespace {
class SettingRanges : public ::testing::TestWithParam<SettingRange> {
 protected:
  void SetUp() override {
    EnsureQtApp();
    EnterAsProgramFolder(dir.Path());
    fs::create_directories(dir.Path() + "/scr");
    fs::create_directories(dir.Path() + "/cg");
    Put("scr/test.scr", "N" + Utf8ToSjis("window 0 12 420 1000 170 40 20 30 3 win 0 0\r\nvo \"\"\r\n"
                                         "「一行目」\r\nret\r\nvo \"\"\r\n「二行目」\r\nret\r\n"));
    Put("cg/win.psd", SolidPsd(1000, 170, 0xC0102030));
    Put("cg/_Ret.psd", SolidPsd(16, 16, 0xFFFFFFFF));
    // The config screen's pictures, out of the way of the tracks the test drags.
    for (const char* name : {"_Op1Back", "_Op2Back"}) Put(std::string("cg/") + name + ".psd", SolidPsd(64, 64, 0xFF102030));
    for (const char* name : {"_Op_Ok", "_Op1Option", "_Op1Title", "_Op1End"})
      Put(std::string("cg/") + name + ".psd", SolidPsd(100, 40, 0xFF808080, 3));
    for (const char* name : {"_Op_Page1", "_Op_Page2"})
      Put(std::string("cg/") + name + ".psd", SolidPsd(100, 30, 0xFF808080, 3));
    Put("cg/_Op_Check.psd", SolidPsd(29, 29, 0xFFFFFFFF));
    Put("cg/_Op2Check.psd", SolidPsd(25, 25, 0xFFFFFFFF));
    Put("cg/_Op_Slide.psd", SolidPsd(28, 16, 0xFFC0C0C0, 2));
    Put("cg/_Op2Smp1.psd", SolidPsd(30, 20, 0xFF00C000, 3));
    // Two characters and everyone else: the voice page has three rows.
    ParseCharaVoices(Utf8ToSjis("あかり,v_a0001,v_a0002,v_a\r\nみずき,v_b0001,v_b0002,v_b\r\nその他,,\r\n"), nullptr);

    LoadSettingsFile();
    form = new TMainForm(1, KalenoArgv(), false);
    StartEngine(form);
    SetBoxHook([this](const BoxRecord& r) {
      boxes += r.caption + ": " + r.text + "\n";
      return IDOK;
    });
  }
  void TearDown() override {
    SetBoxHook(nullptr);
    StopEngine(form);
    UseFallbackCharaVoices();
    ConfigPage = 0;
    LoadSettingsFile();
    SaveData.Reset();
  }
  void Put(const std::string& rel, const std::string& bytes) const {
    std::ofstream(dir.Path() + "/" + rel, std::ios::binary) << bytes;
  }
  // The value of the key in the settings file.
  std::string Written(const SettingRange& r) const {
    std::ifstream in(dir.Path() + "/" + SettingsFileName(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return IniValue(text.str(), r.section, r.key);
  }
  bool WrittenInRange(const SettingRange& r) const {
    const std::string text = Written(r);
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == 0 && r.InRange(v);
  }
  // Pointer in picture pixels (the window shows the picture 1:1).
  void Point(int x, int y) { form->MouseX = x, form->MouseY = y; }
  static void Down() { InputHeldMask |= INPUT_DECIDE, InputPressedMask |= INPUT_DECIDE; }
  static void Up() { InputHeldMask &= ~INPUT_DECIDE; }

  TempDir dir{"setting-ranges"};
  TMainForm* form = nullptr;
  std::string boxes;
};

TEST_P(SettingRanges, ReadShownKeptAndWrittenBackInRange) {
  const SettingRange& r = GetParam();
  const std::string key = std::string(r.section) + "/" + r.key;
  for (int64_t v : {int64_t{INT32_MIN}, int64_t{INT32_MAX}, int64_t{-1}, int64_t{0}}) {
    SCOPED_TRACE(key + "=" + std::to_string(v));
    // Frames run without a focused window.
    Put(SettingsFileName(), "[System]\r\nNoActive=1\r\n[" + std::string(r.section) + "]\r\n" + r.key + "=" +
                                std::to_string(v) + "\r\n");
    form->LoadSettings();
    const int32_t held = r.Held(r.var == &EffectSpeed ? ConvertEffectSpeed(static_cast<int32_t>(v)) : v);
    EXPECT_EQ(*r.var, held);

    SaveData.Reset();
    ASSERT_TRUE(Script->LoadScript("scr\\test.scr", &SaveData, true));
    std::strcpy(SaveData.ScriptName, "test");
    RunToWait();

    // The option dialog, as O shows it at a click wait, closed with OK.
    OptionForm->FormShow();
    if (r.slider) {
      auto* bar = OptionForm->Find<QSlider>(r.slider);
      ASSERT_NE(bar, nullptr);
      const int64_t position = std::clamp<int64_t>(int64_t{held} / r.scale, 0, bar->maximum());
      EXPECT_EQ(bar->value(), position) << r.slider;
      if (r.var == &CharaVoiceVolume[0]) {
        EXPECT_EQ(OptionForm->Find<QLabel>("LbChrVol")->text().toStdString(), std::to_string(held));
      }
    }
    OptionForm->BtOk->click();
    EXPECT_TRUE(r.InRange(*r.var)) << *r.var;
    if (r.var != &KoukandoAlpha) {
      EXPECT_TRUE(WrittenInRange(r)) << Written(r);
    }

    // The config screen: a knob on the first page, then the second page and a
    // knob each of the first character's volume and the music; then leave.
    ConfigPage = 0;
    int tick = 0;
    QTimer player;
    QObject::connect(&player, &QTimer::timeout, [&] {
      switch (++tick) {
        case 2: Point(145 + 50, 169 - 4), Down(); break;
        case 4: Up(); break;
        case 6: InputPressedMask |= INPUT_PAGE_UP; break;
        case 8: Point(70 + 60, 336 - 4), Down(); break;
        case 10: Up(), Point(145 + 30, 114 - 4), Down(); break;
        case 12: Up(); break;
        case 14: InputPressedMask |= INPUT_CANCEL; break;
        default: break;
      }
    });
    player.start(0);
    EXPECT_EQ(Script->RunConfigScreen(), 0);
    player.stop();
    EXPECT_EQ(ConfigPage, 1);
    EXPECT_TRUE(r.InRange(*r.var)) << *r.var;
    if (r.var != &KoukandoAlpha) {
      EXPECT_TRUE(WrittenInRange(r)) << Written(r);
    }

    // The game goes on: the click wait taken by a click, the next line drawn
    // (clicks end its typing), a few frames.
    QTimer clicks;
    QObject::connect(&clicks, &QTimer::timeout, [] { InputPressedMask |= INPUT_DECIDE; });
    clicks.start(20);
    ASSERT_EQ(Script->ExecuteStatement(), 1);
    RunToWait();
    clicks.stop();
    for (int i = 0; i < 3; ++i) Script->PumpFrame();
    Display->RunFrame(true, true);
    EXPECT_TRUE(r.InRange(*r.var)) << *r.var;
  }
  EXPECT_EQ(boxes, "");
}

INSTANTIATE_TEST_SUITE_P(EveryNumericKey, SettingRanges, ::testing::ValuesIn(kSettingRanges),
                         [](const ::testing::TestParamInfo<SettingRange>& info) {
                           std::string name = std::string(info.param.section) + "_" + info.param.key;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });
}  // namespace
