#pragma once

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class QWidget;

// The option dialog "詳細設定": fourteen pages of settings. Volumes, the window
// opacity, the sound switches, the key and wheel definitions and the full-screen
// mode act while it is up; the rest is taken at OK, which also writes the
// settings file and is the only way out. Its frame timer keeps the game's frames
// going while it is up.
class TOptionForm {
 public:
  TOptionForm();
  ~TOptionForm();
  // The 17 ms frame timer: runs from creation to destruction, shown or not.
  void Timer1Timer();
  // Modal "詳細設定"; true when closed with OK (the only way it closes).
  bool ShowModal();
  bool IsActive() const;

  // Fills every control from the settings (signals held back while it does).
  void FormShow();
  // Sets the slider and applies its value at once.
  void ApplyTrackBar(QSlider* bar, int value);
  // Takes every control into the settings, writes the settings file, closes.
  void BtOkClick();

  void TbMsgSpeedChange(QSlider* bar);
  void CbReadedClick();
  void CbGuideClick();
  void BtGuideClick();
  void CbBgmOnClick(QCheckBox* box);
  void CBoxChrVoiceChange();
  void CbChrVoiceClick();
  void TbChrVolChange();
  void BtChrTestClick();
  void TbKoAlphaChange();
  void RbMouseNormalClick();
  void BtMouseSelectClick();
  void CbRain1Click();
  void TbReadedChange(QSlider* bar);
  void CBoxWideChange();
  void BtFontClick();
  void CBoxKeyNameChange();
  void CBoxKeyDefChange();
  void CBoxWheelNameChange();
  void CBoxWheelDefChange();
  void TbSkipWaitChange();
  void CbNextVoiceClick(QCheckBox* box);

  // A control by its name ("TbBgm", "CbBgmOn", "TsSound", ...); null when none.
  template <class T>
  T* Find(const char* name) const;
  QWidget* Control(const char* name) const;

  QDialog* dialog = nullptr;
  QTimer* Timer1 = nullptr;
  QTabWidget* PageControl = nullptr;
  QPushButton* BtOk = nullptr;
  bool EditCharaVoice[20] = {};
  int EditCharaVolume[20] = {};

 private:
  // Fills the pages, once: the first time a control is asked for, the form
  // shown or OK taken.
  void Build();
  bool built_ = false;
  int lastCharaVoice_ = 0;
};

template <class T>
T* TOptionForm::Find(const char* name) const {
  return dynamic_cast<T*>(Control(name));
}

// Message-window pictures at OK: the picture turned black (alpha kept), or read
// again with position, alpha and visibility kept. Sprites without a picture stay.
void ClearLayerImage(int sprite);
void ReloadLayerImage(int sprite, const char* path);

extern TOptionForm* OptionForm;
