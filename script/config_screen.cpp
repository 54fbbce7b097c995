// The in-game config screen: two pages of marks, sliders and buttons drawn with
// sprites 330..409 over the hidden scene. Every change acts at once; leaving
// the screen writes the settings file.
#include <algorithm>
#include <cstdio>

#include "settings/host.h"
#include "settings/settings.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "settings/chara_voice.h"
#include "script/config_screen.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/script.h"
#include "script/window_sprites.h"
#include "sound/ds.h"

// Each pass of the loop in CScript::RunConfigScreen turns the mouse position into an Item, updates
// hover and knob frames, presents, and then hands the Item to ActOnPage1, ActOnPage2 or SetSlider.
// An Item's index selects its row in the place tables, its setting and its sprite number, so
// drawing, hit-testing and action must share one order. Sprite numbers are reused between the
// pages, so a page change goes through BuildConfigScreen, which releases the whole range first.
// ConfigPage holds 0 or 1 and is not reset on entry, so the screen opens on the page it names.
int32_t ConfigPage = 0;

// The demo's character rows, in the order of the CharaVoices records.
const ConfigPlace ConfigCharaMarkPlaces[] = {
    {211, 295}, {463, 295}, {715, 295}, {967, 295}, {211, 415}, {463, 415},
    {715, 415}, {967, 415}, {211, 535}, {463, 535}, {715, 535}, {-1, -1},
};
// Row i here belongs to row i of the mark and sample tables. The -1 pair ends the list, and
// ConfigCharaRows stops at the first table that ends, so a new row needs an entry in all three.
const ConfigPlace ConfigCharaSliderPlaces[] = {
    {70, 336},  {322, 336}, {574, 336}, {826, 336}, {70, 456}, {322, 456},
    {574, 456}, {826, 456}, {70, 576},  {322, 576}, {574, 576}, {-1, -1},
};
const ConfigPlace ConfigCharaSamplePlaces[] = {
    {106, 278}, {358, 278}, {610, 278}, {862, 278}, {106, 403}, {358, 403},
    {610, 403}, {862, 403}, {106, 528}, {358, 528}, {610, 528}, {-1, -1},
};

namespace {
constexpr int kBack = 330, kOk = 331, kTab1 = 332;
// The scene owns sprites 0..329, exactly those below kScreenFirst, so hiding the scene and
// releasing the screen never touch the same sprite.
constexpr int kScreenFirst = 330, kScreenLast = 409, kSceneCount = 330;
constexpr int kPage1Button = 340, kPage1Mark = 350, kPage1Knob = 360;
// Page 2 reuses page 1's numbers: 350 is the first mark there and the first volume knob here. The
// character blocks are 15 apart, which bounds the rows; 11 rows use 360..370, 375..385 and
// 390..400.
constexpr int kOffMark = 340, kVolumeKnob = 350, kCharaMark = 360, kCharaKnob = 375, kSample = 390;
// A knob's sprite is placed 14 pixels left of the place it stands for, which centres a 29 pixel
// wide picture on it.
constexpr int32_t kMarkSize = 29, kKnobOffset = 14;
// One pixel is one place: a 256 wide track gives places 0..255, the character track 0..169.
constexpr int32_t kTrackX = 145, kTrackWidth = 256, kCharaTrackWidth = 170;

enum class Kind { None, Ok, Tab, Button, Mark, Slider, OffMark, Volume, CharaMark, CharaSlider, Sample };
// Compared as a whole to notice when the mouse moves to something else. The default value means
// nothing is pointed at.
struct Item {
  Kind kind = Kind::None;
  int index = 0;
  bool operator==(const Item&) const = default;
};
// The order is that of the pictures loaded in BuildConfigPage1, since the sprite offset is the
// item index.
enum { kOptionButton, kTitleButton, kEndButton };
// The order is that of the rows in kMarks.
enum { kDisplayMark, kNoActiveMark, kReadedMark, kSkipUnreadMark, kSelectUnreadMark };

// One mark sprite moves between two x places on a row; MarkPosition gives the index into x.
struct MarkRow {
  int32_t x[2];
  int32_t y;
};
const MarkRow kMarks[5] = {
    {{681, 856}, 115}, {{681, 856}, 197}, {{476, 551}, 320}, {{476, 551}, 472}, {{476, 551}, 550},
};
const int32_t kSliderRowY[6] = {169, 240, 314, 353, 426, 505};
// These four tables share one index: BGM, SE, voice, SE X. The mark is visible while its sound is
// off.
const ConfigPlace kOffMarks[4] = {{16, 107}, {16, 150}, {568, 107}, {568, 150}};
const ConfigPlace kVolumeTracks[4] = {{145, 114}, {145, 157}, {697, 114}, {697, 157}};
int32_t* const kVolumes[4] = {&VolumeBgm, &VolumeSe, &VolumeVoice, &VolumeSeX};
uint8_t* const kVolumesOn[4] = {&VolumeBgmOn, &VolumeSeOn, &VolumeVoOn, &VolumeSeXOn};

uint8_t g_sceneVisible[kSceneCount] = {};

// x is the screen position of place 0, y the top of the knob sprite, and maxP the last place the
// knob can reach.
struct Track {
  int32_t x, y, width;
  int knob;
  int32_t maxP;
};

// Every kind other than Slider and Volume is read as a character slider, so callers must pass a
// slider item. Volume 2, for example, gives x 697, y 114 and knob 352.
Track SliderTrack(Item item) {
  switch (item.kind) {
    case Kind::Slider: return {kTrackX, kSliderRowY[item.index], kTrackWidth, kPage1Knob + item.index, 255};
    case Kind::Volume:
      return {kVolumeTracks[item.index].x, kVolumeTracks[item.index].y, kTrackWidth, kVolumeKnob + item.index, 255};
    default:
      return {ConfigCharaSliderPlaces[item.index].x, ConfigCharaSliderPlaces[item.index].y, kCharaTrackWidth,
              kCharaKnob + item.index, kCharaTrackWidth - 1};
  }
}

bool IsSlider(Item item) {
  return item.kind == Kind::Slider || item.kind == Kind::Volume || item.kind == Kind::CharaSlider;
}

// The band reaches from 16 pixels above the knob's y to 7 below it: a row at 169 takes 153..176.
// The closest rows, 314 and 353, therefore do not overlap.
bool InTrack(const Track& t, int32_t x, int32_t y) {
  return x >= t.x && x < t.x + t.width && y >= t.y - 16 && y < t.y + 8;
}

bool InSquare(int32_t sx, int32_t sy, int32_t x, int32_t y) {
  return x >= sx && x < sx + kMarkSize && y >= sy && y < sy + kMarkSize;
}

// A button is pointed by its opaque pixels, and not while it shows frame 2.
bool HitButton(int index, int32_t x, int32_t y) {
  CDIBSprite* s = WindowSprite(index);
  return s && s->Frame() != 2 && s->HitTest(x, y);
}

// Which of its two places a page-1 mark takes for the current value.
int MarkPosition(int k) {
  switch (k) {
    case kDisplayMark: return Display && !Display->IsWindowed() ? 1 : 0;
    case kNoActiveMark: return SystemNoActive ? 0 : 1;
    case kReadedMark: return MessageReaded ? 0 : 1;
    case kSkipUnreadMark: return Skip2Unread ? 1 : 0;
    default: return SelectUnread ? 1 : 0;
  }
}

// The knob place p (0..255) of a page-1 slider; a value from the settings file
// may lie anywhere.
int32_t SliderPlace(int k) {
  // These settings fall as the knob moves right, so this undoes the 255 - p of ConfigSliderValue.
  // A stored 155 gives place 100.
  auto turned = [](int32_t v) { return 255 - std::clamp(v, 0, 255); };
  switch (k) {
    case 0: return turned(MessageSpeed);
    case 1: return std::clamp(WindowAlpha, 0, 255);
    case 2: return turned(MessageReadedLumi);
    case 3: return turned(MessageReadedLumi2);
    case 4: return turned(SkipWait);
    default: return turned(Skip2Wait);
  }
}

void SetChannelVolume(int channel, int32_t level, bool remember) {
  if (Channels[channel]) Channels[channel]->SetVolume(level, remember);
}


void PlaceKnob(int index, int32_t x, int32_t y) { LoadStillPicture(index, "cg\\_Op_Slide.psd", x, y); }

void StopChannel(int channel) {
  if (Channels[channel]) Channels[channel]->Stop();
}

// A page-1 button or mark chosen; true when the page is to be built again.
bool ActOnPage1(Item item) {
  if (item.kind == Kind::Button) {
    switch (item.index) {
      // The rebuild reads every setting again, so anything the form changed shows on the page.
      case kOptionButton: Host.ShowOptionForm(); return true;
      case kTitleButton: {
        // Without a device the frame must not be drawn behind the question.
        const bool frozen = Display && !Display->IsDeviceWindowed();
        if (frozen) Display->Freeze(true);
        Host.MnTitleClick();
        if (frozen && !Display->IsDeviceWindowed()) Display->Freeze(false);
        return false;
      }
      default: Host.Close(); return false;
    }
  }
  if (item.kind != Kind::Mark) return false;
  switch (item.index) {
    case kDisplayMark:
      // No rebuild is asked for here; the loop does it on its next pass if
      // MainForm->DisplayToggled is set.
      Host.CmDispClick();
      break;
    case kNoActiveMark: SystemNoActive = !SystemNoActive; break;
    case kReadedMark: MessageReaded = !MessageReaded; break;
    case kSkipUnreadMark: Skip2Unread = !Skip2Unread; break;
    default: SelectUnread = !SelectUnread; break;
  }
  // The hit test has already moved the mark's sprite to its new place, so the page need not be
  // rebuilt.
  return false;
}

void ActOnPage2(Item item) {
  switch (item.kind) {
    case Kind::OffMark: {
      const bool on = !*kVolumesOn[item.index];
      *kVolumesOn[item.index] = on ? 1 : 0;
      ShowWindowSprite(kOffMark + item.index, !on);
      switch (item.index) {
        case 0:
          // Only looping music resumes. Turning the sound on with a track that does not loop takes
          // the stop branch.
          if (on && Channels[CHANNEL_BGM] && Channels[CHANNEL_BGM]->GetLoop())
            Channels[CHANNEL_BGM]->Play(true);
          else
            StopChannel(CHANNEL_BGM);
          break;
        case 1:
          // Turning effects on restarts only looping channels; a one-shot effect that was cut off
          // is not replayed.
          for (int channel : {CHANNEL_SE, CHANNEL_SE_BGM})
            if (!on)
              StopChannel(channel);
            else if (Channels[channel] && Channels[channel]->GetLoop())
              Channels[channel]->Play(true);
          break;
        case 3:
          // Unlike the other effect channels, this one is replayed even when it does not loop,
          // keeping its loop mode.
          if (!on)
            StopChannel(CHANNEL_SE_X);
          else if (Channels[CHANNEL_SE_X])
            Channels[CHANNEL_SE_X]->Play(Channels[CHANNEL_SE_X]->GetLoop());
          break;
        default: break;  // voices: the next voice asks
      }
      break;
    }
    case Kind::CharaMark: {
      uint8_t& on = *CharaVoices[item.index].On;
      on = on ? 0 : 1;
      ShowWindowSprite(kCharaMark + item.index, !on);
      break;
    }
    case Kind::Sample: {
      const tagCHARA_VOICE& chara = CharaVoices[item.index];
      CDSB* voice = Channels[CHANNEL_VOICE];
      // A row without a sample voice plays nothing.
      if (!voice || !chara.Sample[0] || !chara.Sample[0][0]) break;
      char path[64];
      std::snprintf(path, sizeof path, "wav\\%s.wav", chara.Sample[0]);
      if (!voice->Load(path)) break;
      voice->SetVolume(CharaVoiceLevel(chara), true);
      voice->Play(false);
      break;
    }
    default: break;
  }
}

// A slider moved to place p: its setting and what it acts on now.
void SetSlider(Item item, int32_t p) {
  switch (item.kind) {
    case Kind::Slider:
      switch (item.index) {
        case 0: MessageSpeed = ConfigSliderValue(CONFIG_SLIDER_SPEED, p); break;
        case 1:
          WindowAlpha = ConfigSliderValue(CONFIG_SLIDER_WINDOW_ALPHA, p);
          // The two window sprites take the new alpha at once, but stay opaque while
          // DebugBackgroundOff is set.
          for (int window : {31, 41})
            if (CDIBSprite* s = WindowSprite(window)) s->SetAlpha(DebugBackgroundOff ? 255 : WindowAlpha);
          break;
        case 2: MessageReadedLumi = ConfigSliderValue(CONFIG_SLIDER_READ_LUMI, p); break;
        case 3: MessageReadedLumi2 = ConfigSliderValue(CONFIG_SLIDER_READ_LUMI2, p); break;
        case 4: SkipWait = ConfigSliderValue(CONFIG_SLIDER_AUTO_WAIT, p); break;
        default: Skip2Wait = ConfigSliderValue(CONFIG_SLIDER_SKIP_WAIT, p); break;
      }
      break;
    case Kind::Volume:
      *kVolumes[item.index] = p;
      switch (item.index) {
        case 0: SetChannelVolume(CHANNEL_BGM, p, true); break;
        case 1:
          SetChannelVolume(CHANNEL_SE, p, false);
          SetChannelVolume(CHANNEL_SE_BGM, p, false);
          break;
        case 2: SetChannelVolume(CHANNEL_VOICE, p, false); break;
        default: SetChannelVolume(CHANNEL_SE_X, p, false); break;
      }
      break;
    case Kind::CharaSlider: {
      int32_t& volume = *CharaVoices[item.index].Volume;
      volume = ConfigSliderValue(CONFIG_SLIDER_CHARA_VOLUME, p);
      // The character's 0..256 share scales the overall voice volume: 128 with a voice volume of
      // 200 gives 100. It goes to the one voice channel, so a sample still playing follows the
      // knob, whichever row started it.
      SetChannelVolume(CHANNEL_VOICE, volume * std::clamp(VolumeVoice, 0, 255) / 256, false);
      break;
    }
    default: break;
  }
}
}  // namespace

// Counts rows up to the first limit reached: the record maximum, the entries in use, or a -1
// place. That closing entry also keeps the index inside the place tables.
int ConfigCharaRows() {
  int rows = 0;
  while (rows < CHARA_VOICE_MAX && rows < CharaVoiceEntries && ConfigCharaMarkPlaces[rows].x >= 0 &&
         ConfigCharaSliderPlaces[rows].x >= 0 && ConfigCharaSamplePlaces[rows].x >= 0)
    ++rows;
  return rows;
}

// Turns a knob place into the stored setting; SliderPlace and BuildConfigPage2 go the other way,
// so a changed formula must be changed there too.
int32_t ConfigSliderValue(int slider, int32_t p) {
  switch (slider) {
    // Clearing the low bit leaves odd speeds from 1 to 255, never 0: place 101 counts as 100 and
    // gives 155.
    case CONFIG_SLIDER_SPEED: return 255 - (p & ~1);
    case CONFIG_SLIDER_WINDOW_ALPHA: return p;
    // Capped at 254, so places 0 and 1 store the same value.
    case CONFIG_SLIDER_READ_LUMI: return std::min(255 - p, 254);
    // Stretches 0..169 to 0..256 so that the last place is full volume; place 85 gives 128,
    // rounded down.
    case CONFIG_SLIDER_CHARA_VOLUME: return p * 256 / (kCharaTrackWidth - 1);
    default: return 255 - p;
  }
}

void BuildConfigPage1() {
  for (int k = 0; k < 3; ++k) {
    static const char* const kPictures[3] = {"cg\\_Op1Option.psd", "cg\\_Op1Title.psd", "cg\\_Op1End.psd"};
    // All three pictures, like the OK one, have the same origin. HitButton tells them apart by
    // their opaque pixels.
    LoadStillPicture(kPage1Button + k, kPictures[k], 781, 419);
  }
  for (int k = 0; k < 5; ++k)
    LoadStillPicture(kPage1Mark + k, "cg\\_Op_Check.psd", kMarks[k].x[MarkPosition(k)], kMarks[k].y);
  for (int k = 0; k < 6; ++k)
    PlaceKnob(kPage1Knob + k, kTrackX + std::clamp(SliderPlace(k), 0, 255) - kKnobOffset, kSliderRowY[k]);
}

void BuildConfigPage2() {
  for (int k = 0; k < 4; ++k) {
    if (LoadStillPicture(kOffMark + k, "cg\\_Op2Check.psd", kOffMarks[k].x, kOffMarks[k].y))
      ShowWindowSprite(kOffMark + k, !*kVolumesOn[k]);
    PlaceKnob(kVolumeKnob + k, kVolumeTracks[k].x + std::clamp(*kVolumes[k], 0, 255) - kKnobOffset,
              kVolumeTracks[k].y);
  }
  const int rows = ConfigCharaRows();
  for (int i = 0; i < rows; ++i) {
    const ConfigPlace& mark = ConfigCharaMarkPlaces[i];
    // The mark is drawn two pixels inside the square that the hit test uses.
    if (LoadStillPicture(kCharaMark + i, "cg\\_Op2Check.psd", mark.x + 2, mark.y + 2))
      ShowWindowSprite(kCharaMark + i, !*CharaVoices[i].On);
    const ConfigPlace& track = ConfigCharaSliderPlaces[i];
    const int32_t volume = std::clamp(*CharaVoices[i].Volume, 0, 256);
    // Inverse of the character volume formula: 128 gives place 85. The clamp keeps a stored value
    // outside 0..256 from putting the knob off its track.
    PlaceKnob(kCharaKnob + i, track.x + kCharaTrackWidth * volume / 256 - kKnobOffset, track.y);
    LoadStillPicture(kSample + i, "cg\\_Op2Smp1.psd", ConfigCharaSamplePlaces[i].x, ConfigCharaSamplePlaces[i].y);
  }
}

// Starts from nothing each time: the voice channel and the whole sprite range are released before
// the page is loaded. Any page but 1 gets the layout of the first page.
void BuildConfigScreen(CScript& script, int32_t page) {
  if (Channels[CHANNEL_VOICE]) Channels[CHANNEL_VOICE]->Release();
  for (int i = kScreenFirst; i <= kScreenLast; ++i) ReleaseWindowSprite(i);
  char path[32];
  std::snprintf(path, sizeof path, "cg\\_Op%dBack.bmp", page + 1);
  // The .bmp background is preferred; page 0 tries _Op1Back.bmp, then falls back to _Op1Back.psd.
  if (!script.DataFileExists(path, true)) std::snprintf(path, sizeof path, "cg\\_Op%dBack.psd", page + 1);
  if (LoadStillPicture(kBack, path, 0, 0) && DebugBackgroundOff) ShowWindowSprite(kBack, false);
  LoadStillPicture(kOk, "cg\\_Op_Ok.psd", 781, 419);
  LoadStillPicture(kTab1, "cg\\_Op_Page1.psd", 602, 16);
  LoadStillPicture(kTab1 + 1, "cg\\_Op_Page2.psd", 602, 16);
  // Frame 2 marks the open page's tab. HitButton refuses that frame and the hover code leaves it
  // alone, so the open tab can be neither chosen nor relit.
  if (CDIBSprite* tab = WindowSprite(kTab1 + (page == 1 ? 1 : 0))) tab->SetFrame(2);
  if (page == 1)
    BuildConfigPage2();
  else
    BuildConfigPage1();
  // Cleared once the page is built, or the loop would rebuild on every pass.
  if (MainForm) MainForm->DisplayToggled = 0;
}

// Returns 0 after OK or cancel. Returns 1 as soon as PollWaitFrame reports true, and then the
// restoring and saving at the end are not reached.
int CScript::RunConfigScreen() {
  for (int i = 0; i < kSceneCount; ++i) {
    // Visibility must be recorded before the sprite is hidden, as this is what the end of the
    // function restores.
    g_sceneVisible[i] = WindowSpriteVisible(i) ? 1 : 0;
    ShowWindowSprite(i, false);
  }
  BuildConfigScreen(*this, ConfigPage);
  PresentFrame();
  // No hit test yields index -1, so the first comparison with pointed always differs and sets the
  // hover frames. A rebuild resets shown the same way because its sprites are new.
  Item pointed, shown{Kind::Ok, -1};
  bool dragging = false;
  ConfigScreenOpen = 1;

  auto rebuild = [&] {
    BuildConfigScreen(*this, ConfigPage);
    shown = {Kind::Ok, -1};
  };
  for (;;) {
    if (PollWaitFrame(false, false)) return 1;
    if (MainForm) {
      MainForm->FontChanged = 0;
      if (MainForm->DisplayToggled) rebuild();
    }
    if (!(InputHeldMask & INPUT_DECIDE)) dragging = false;

    // Read once per pass, so the hit test and the slider use the same position.
    const int32_t x = MouseX, y = MouseY;
    const bool page1 = ConfigPage != 1;
    const int rows = ConfigCharaRows();
    // During a drag pointed stays on its slider, so the mouse may leave the track without losing
    // the knob or lighting anything else.
    if (!dragging) {
      pointed = {};
      const bool held = InputHeldMask & INPUT_DECIDE;
      auto trySlider = [&](Item item) {
        const Track t = SliderTrack(item);
        // The held state counts here, not the press, so a button held down while moving onto a
        // track also takes up its knob.
        if (!held || !InTrack(t, x, y)) return false;
        if (CDIBSprite* knob = WindowSprite(t.knob)) {
          knob->SetPos(x - kKnobOffset, t.y);
          knob->SetFrame(1);
        }
        dragging = true;
        pointed = item;
        return true;
      };
      auto find = [&] {
        // The first hit wins, so OK and the tabs take precedence over whatever the page has at the
        // same spot.
        if (HitButton(kOk, x, y)) return pointed = {Kind::Ok, 0}, true;
        for (int k = 0; k < 2; ++k)
          if (HitButton(kTab1 + k, x, y)) return pointed = {Kind::Tab, k}, true;
        if (page1) {
          for (int k = 0; k < 3; ++k)
            if (HitButton(kPage1Button + k, x, y)) return pointed = {Kind::Button, k}, true;
          // Only the place the mark does not occupy reacts, so clicking the current choice changes
          // nothing. The sprite moves now, to be in the frame presented before ActOnPage1 changes
          // the setting.
          if (InputPressedMask & INPUT_DECIDE)
            for (int k = 0; k < 5; ++k) {
              const int other = 1 - MarkPosition(k);
              if (!InSquare(kMarks[k].x[other], kMarks[k].y, x, y)) continue;
              if (CDIBSprite* mark = WindowSprite(kPage1Mark + k)) mark->SetPos(kMarks[k].x[other], kMarks[k].y);
              return pointed = {Kind::Mark, k}, true;
            }
          for (int k = 0; k < 6; ++k)
            if (trySlider({Kind::Slider, k})) return true;
          return false;
        }
        // Tested by square rather than by sprite, because the mark is hidden while its sound is
        // on.
        for (int k = 0; k < 4; ++k)
          if (InSquare(kOffMarks[k].x, kOffMarks[k].y, x, y)) return pointed = {Kind::OffMark, k}, true;
        for (int k = 0; k < 4; ++k)
          if (trySlider({Kind::Volume, k})) return true;
        for (int i = 0; i < rows; ++i)
          if (InSquare(ConfigCharaMarkPlaces[i].x, ConfigCharaMarkPlaces[i].y, x, y))
            return pointed = {Kind::CharaMark, i}, true;
        for (int i = 0; i < rows; ++i)
          if (trySlider({Kind::CharaSlider, i})) return true;
        for (int i = 0; i < rows; ++i)
          if (HitButton(kSample + i, x, y)) return pointed = {Kind::Sample, i}, true;
        return false;
      };
      find();
      // Every knob but the one just taken up rests on frame 0.
      auto rest = [&](int knob) {
        // The dragging test must come before SliderTrack, which may be given only a slider item.
        if (CDIBSprite* s = WindowSprite(knob); s && !(dragging && SliderTrack(pointed).knob == knob)) s->SetFrame(0);
      };
      if (page1) {
        for (int k = 0; k < 6; ++k) rest(kPage1Knob + k);
      } else {
        for (int k = 0; k < 4; ++k) rest(kVolumeKnob + k);
        for (int i = 0; i < rows; ++i) rest(kCharaKnob + i);
      }
    }
    if (!dragging && !(pointed == shown)) {
      auto light = [&](int index, Item item) {
        if (CDIBSprite* s = WindowSprite(index); s && s->Frame() != 2) s->SetFrame(pointed == item ? 1 : 0);
      };
      light(kOk, {Kind::Ok, 0});
      for (int k = 0; k < 2; ++k) light(kTab1 + k, {Kind::Tab, k});
      if (page1)
        for (int k = 0; k < 3; ++k) light(kPage1Button + k, {Kind::Button, k});
      else
        for (int i = 0; i < rows; ++i) light(kSample + i, {Kind::Sample, i});
      shown = pointed;
    }
    // Presented before acting, so the moved mark or lit button is on screen before an action opens
    // a form or question.
    PresentFrame();

    bool leave = false;
    if (InputPressedMask & INPUT_DECIDE) {
      // The press is used up here, so a later pass does not act on it again.
      InputPressedMask &= ~INPUT_DECIDE;
      Item item = pointed;
      if (item.kind == Kind::Ok) {
        leave = true;
      } else if (item.kind == Kind::Tab) {
        ConfigPage = item.index;
        rebuild();
        // Emptied so the page just built does not act on the tab click; the held state is still
        // cleared below, as for a click on nothing.
        item = {};
      }
      if (leave) {
      } else if (ConfigPage != 1) {
        // A press spent on anything but a slider is no longer held, so it does not by itself take
        // up a knob on the next pass.
        if (!IsSlider(item)) InputHeldMask = 0;
        if (ActOnPage1(item)) rebuild();
      } else {
        if (item.kind == Kind::None || item.kind == Kind::OffMark) InputHeldMask = 0;
        ActOnPage2(item);
      }
    } else if (InputPressedMask & INPUT_PAGE_UP) {
      InputPressedMask &= ~INPUT_PAGE_UP;
      // With two pages, both page keys wrap around and so lead to the other page.
      ConfigPage = ConfigPage >= 1 ? 0 : ConfigPage + 1;
      rebuild();
    } else if (InputPressedMask & INPUT_PAGE_DOWN) {
      InputPressedMask &= ~INPUT_PAGE_DOWN;
      ConfigPage = ConfigPage <= 0 ? 1 : ConfigPage - 1;
      rebuild();
    } else if (InputPressedMask & INPUT_CANCEL) {
      InputPressedMask &= ~INPUT_CANCEL;
      // Cancel leaves by the same path as OK; changes already made are kept and saved.
      leave = true;
    }
    if (leave) break;

    if ((InputHeldMask & INPUT_DECIDE) && IsSlider(pointed)) {
      const Track t = SliderTrack(pointed);
      // The clamp pins the knob to the track's ends: on the first volume track, x 300 gives place
      // 155 and x 50 gives 0.
      const int32_t p = std::clamp(x - t.x, 0, t.maxP);
      if (CDIBSprite* knob = WindowSprite(t.knob)) knob->SetPos(t.x - kKnobOffset + p, t.y);
      SetSlider(pointed, p);
    }
  }

  ConfigScreenOpen = 0;
  if (Channels[CHANNEL_VOICE]) Channels[CHANNEL_VOICE]->Release();
  for (int i = kScreenFirst; i <= kScreenLast; ++i) ReleaseWindowSprite(i);
  // Only sprites visible on entry are shown again; those the scene had hidden stay hidden.
  for (int i = 0; i < kSceneCount; ++i) ShowWindowSprite(i, g_sceneVisible[i] != 0);
  RedrawHook();
  // A file that cannot be written is reported there; the screen closes anyway.
  Host.SaveSettings();
  return 0;
}
