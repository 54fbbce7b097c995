// Setting variables: one global per key of the settings file "<program>.ini",
// named after section and key. TMainForm::LoadSettings fills them,
// TMainForm::SaveSettings writes them (through LoadSettingsFile and
// SaveSettingsFile below); every subsystem reads them directly and the option
// dialog and the in-game config screen edit them.
// Booleans are bytes holding 0 or 1; texts are Shift-JIS. The initial values are
// the defaults a missing key gets.
#pragma once
#include <cstdint>
#include <string>

// [Display] ("Window" has no variable: LoadSettings returns it and the display
// device's window flag is what SaveSettings writes)
extern int32_t DisplayPage;      // page of the option dialog shown last
extern int32_t DisplayTime;      // extra display: 0 none, 1 read ratio, 2 clock
extern uint8_t DisplayDate;      // the clock also shows the date
extern int32_t DisplayTimeTop;   // corner: 0 top left, 1 bottom left, 2 top right, 3 bottom right
extern int32_t DisplayDrawWait;  // frame pacing 0..4
extern uint8_t DisplayVoicePan;  // the screen follows the speaking character
extern int32_t DisplayRefresh;   // index into the full-screen mode table; negative: pick at start-up
extern int32_t DisplayFullType;  // full-screen scaling: 0 real size, 1 keep aspect, 2 fill
// [Font]
extern std::string FontName;  // Shift-JIS
extern int32_t FontStyle;     // 0 regular, 1 bold, 2 italic, 3 both
extern int32_t FontRim;  // text outline: 0 automatic, 1 none, 2 always
// [Message]
extern int32_t MessageSpeed;        // 0..240 in steps of 16
extern uint8_t MessageReaded;       // dim text already read
extern int32_t MessageReadedLumi;   // brightness of read text
extern int32_t MessageReadedLumi2;  // brightness of its outline
extern int32_t MessageMojiType;     // text type 0..2
extern int32_t MessageRetPosi;      // click-wait mark: 0 after the text, 1 fixed place
// [Skip2] skip mode
extern uint8_t Skip2Cancel;  // ends on entering the backlog
extern uint8_t Skip2Unread;  // ends at unread text
extern int32_t Skip2Wait;
// [Skip] automatic play
extern int32_t SkipWaitPre;  // wait after a voice starts, 0..5 (5: no limit)
extern int32_t SkipWait;     // wait after the voice ends, in 1/51 s
extern uint8_t SkipVoice;    // without voices
extern uint8_t SkipEffect;   // cuts screen effects short
extern uint8_t SkipCancel;   // ends on entering the backlog
extern uint8_t SkipUnread;   // ends at unread text
// [Select]
extern uint8_t SelectUnread;     // the run to the next choice stops at unread text
extern uint8_t SelectSelected;   // dim choices already taken
extern uint8_t SelectJumpYesNo;  // confirm before a choice jump
// [Window] message window
extern int32_t WindowRed, WindowGreen, WindowBlue;
extern int32_t WindowAlpha;
extern uint8_t WindowGuide;   // icon explanations
extern int32_t WindowDrag;    // 0 no, 1 free, 2 vertical only
extern uint8_t WindowWindow;  // window frame
extern uint8_t WindowBoard;   // translucent board
extern uint8_t WindowIcon;
extern uint8_t WindowBlack;  // fill the message window pictures black
// [Volume] levels 0..255
extern int32_t VolumeBgm, VolumeSe, VolumeSe2, VolumeVoice, VolumePan, VolumeSeX;
extern uint8_t VolumeBgmOn, VolumeSeOn, VolumeSe2On, VolumeVoOn, VolumeSeXOn;
extern uint8_t VolumeSexOff;  // CHANNEL_SE_X silent while a voice message is current
// [User] the hero's names (12 bytes of text)
extern char UserName[13];
extern char UserFamily[13];
// [Save]
extern uint8_t SaveOverWriteCheck;
extern uint8_t SaveRecall;
extern uint8_t SaveSamWin;
extern int32_t SaveSamSaveBig;  // 0 or 1
extern uint8_t SaveLoadNew;
extern uint8_t SaveSaveNew;
// [Effect]
extern int32_t EffectSpeed;  // 0 fastest down to -11
extern uint8_t EffectClickCancel;
extern uint8_t EffectWaitCancel;
// [Voice]
extern uint8_t VoiceNext;  // a voice plays on until the next voice
extern int32_t VoiceRate;
extern uint8_t VoiceGuide;    // button sounds on
extern int32_t VoiceGuideNo;  // button-sound set
extern uint8_t VoiceAutoClick;
// [Bgm]
extern uint8_t BgmAllBgm;  // decode music whole
extern uint8_t BgmBgmDown;
extern int32_t BgmBgmDownRate;  // tens of per cent
// [Key]
extern int32_t KeyRepeat;  // backlog key-repeat delay 0..8
extern uint8_t KeyContext;  // the right button opens the popup menu
extern int32_t KeySpace, KeyEnter, KeyEsc;  // 0 decide, 1 cancel
// [Log] backlog
extern int32_t LogLumi;
extern uint8_t LogExit, LogCg, LogBgm, LogVoice;
extern int32_t LogIcon, LogWheel;  // 0 message, 1 page
extern uint8_t LogOld, LogWindowOff, LogLumiCancel;
// [Movie]
extern int32_t MoviePlay;  // 0 no movies; 1 quiet about a movie that fails, a click also ends it; 2 reports failures
// [System]
extern uint8_t SystemNoActive;   // keep running while the main form is inactive
extern char SystemSound[1024];  // description of the sound device
// [Koukando] read, never written
extern int32_t KoukandoAlpha;
// [Mouse]
extern int32_t MouseType;  // 0 standard, 1 the file MouseName
extern char MouseName[256];
// [Wheel] 0 page input bits, 1 master volume
extern int32_t WheelUoDown, WheelShiftUoDown;
// [Novel]
extern int32_t NovelNovelRate, NovelNovelSpd;
extern uint8_t NovelNovelDisp, NovelNovelMoji, NovelNovelPage;
// [Niji] read, never written
extern uint8_t NijiRain1, NijiRain2;

// [CharaVoice] / [CharaVolume] keys "0", "1", ...: the on/off byte and volume of
// each entry of the per-character voice table, which reads them from here.
// CharaVoiceEntries is the number of its named entries (at most 20): it decides
// how many keys are read and written.
constexpr int CHARA_VOICE_MAX = 20;
extern int CharaVoiceEntries;
extern uint8_t CharaVoiceOn[CHARA_VOICE_MAX];
extern int32_t CharaVoiceVolume[CHARA_VOICE_MAX];

// [Editor] "Path", "Scr Path", "Jump Option": the texts of the debug window's
// editor fields; written only in debug mode.
extern std::string EditorPath;
extern std::string EditorScrPath;
extern std::string EditorJumpOption;

// "Effect"/"Speed" as read: older positive speeds turned into today's scale.
int32_t ConvertEffectSpeed(int32_t read);

// Reads "<program>.ini" next to the program into the variables; a missing or
// unreadable file, or one too large to be a settings file, reads as all
// defaults. Every number is held to the values the program gives it (a
// quantity to its nearest end, a choice to the value that acts as the program
// treats unknown ones), and is written back held. Returns the Display/Window
// value.
int LoadSettingsFile();
// Writes the variables into the file, keeping the keys the program does not
// write; `windowed` is what Display/Window gets. False when the file could not
// be read back (unreadable or too large: it then stays as it is) or written
// (the caller reports it).
bool SaveSettingsFile(bool windowed);
// The same on a file already in memory: every key read from it, or written
// into it.
class CIniFile;
int ReadSettings(const CIniFile& ini);
void WriteSettings(CIniFile& ini, bool windowed);
// "<program>.ini" (UTF-8).
std::string SettingsFileName();
