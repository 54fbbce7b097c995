// CScript: the script interpreter and its one instance.
#pragma once
#include <cstddef>
#include <cstdint>

struct tagSAVE_DATA;
struct CommandArgs;
class CList;
class CDIBSprite;
class CDIBitmap;
class MidiPlayer;

constexpr int CHOICE_MAX = 10;
constexpr int PAGE_TEXT_SIZE = 2000;
constexpr int TOKEN_SIZE = 1024;      // statement token, goto scan, choice texts
constexpr int PARAMETER_SIZE = 64;    // every command parameter
constexpr int LINE_TEXT_SIZE = 1024;
constexpr int SCRIPT_PATH_SIZE = 256;
constexpr int SCRIPT_TAIL = 16;       // zero bytes after the text; scanners may read them

class CScript {
 public:
  CScript();
  ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // ---- loading, tokens, errors ----
  // Loads a script file (loose, else from the script archive) and builds its
  // voice index. Failures are shown as script errors; false leaves no script.
  bool LoadScript(const char* path, tagSAVE_DATA* record, bool topScript);
  // Whether LoadScript would read the script; a failure is shown as LoadScript
  // shows it. The loaded script and the interpreter's state stay as they are.
  bool ScriptLoads(const char* path);
  // Frees the script and clears the per-script state.
  void Reset();
  void FreeBuffers();
  // Copies the next token (at most capacity - 1 bytes). Position is moved past
  // blanks, line breaks and an opening quote, not past the token: the caller adds
  // its length. Returns the token's length.
  int ReadToken(char* buffer, int capacity);
  // After an empty token: true at the end of the data. Short of it the token was
  // a quoted "" (already stepped over) or a stray NUL byte, which is stepped over
  // here, so every scan goes on to the real end.
  bool EndOfDataAfterEmptyToken();
  // The byte at Position after stepping over CR and LF (counting lines); 0 at the end.
  uint8_t SkipLineBreaks();
  void CopySourceLine();
  static bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0xA0) || (b >= 0xC0 && b <= 0xFC); }
  // Bytes of the character at p: 2 for a lead byte with its second byte, else 1.
  // A lead byte right before a NUL stands alone, so no scanner steps over the end.
  static int CharLength(const char* p) {
    return IsLeadByte(static_cast<uint8_t>(p[0])) && p[1] != 0 ? 2 : 1;
  }
  // An '=' outside two-byte characters.
  static bool HasAssignment(const char* text);
  // A token that begins with a lead byte and is a `define` key becomes its value.
  void ResolveDefine(char* token, int capacity);
  int SkipComment();
  // Whether a data file can be read, loose or from the archive its extension
  // names. Unless quiet, a missing file is reported and auto and skip mode end.
  bool DataFileExists(const char* path, bool quiet);
  // The debug window: "name (number)", then the message, a space and the detail,
  // then the line text. Texts are Shift-JIS.
  void ShowScriptError(const char* message, const char* detail, const char* name, int number,
                       const char* lineText);
  // The same at the current script and line.
  void ScriptError(const char* message, const char* detail = "");
  int ReportBadParameter(const char* detail);
  int GetLine() const { return Line; }
  const char* GetLineText() const { return LineText; }

  // ---- statements ----
  // Runs one statement: 1 to go on, 0 to end the program.
  int ExecuteStatement();
  // Steps over the statement token (whole) or over one byte (the '}' statement).
  int SkipToken(int whole);
  // "未定義のコマンド" with the token; the token is stepped over.
  int UnknownCommand(const char* token);
  // A timed wait of the duration text (null: read from the statement).
  int WaitTime(int cancellable, const char* text, int timer);
  // Called by the save loader with "recall"; nothing to do.
  void RecallHook(const char* text);
  // The message window is put up before some display commands (mode 1) and
  // before text (mode 0).
  void ShowMessageWindow(int mode);
  // Leaves fast-forward and shows the scene the record describes.
  void RebuildSceneFromState();

  // Control commands. Each steps over its word and parameters; 1 goes on, 0 ends.
  int CmdGoto(const CommandArgs& args);
  int CmdChange(const CommandArgs& args);
  int CmdTitle(const CommandArgs& args);
  int CmdDefine(const CommandArgs& args);
  int CmdDefCg(const CommandArgs& args);
  int CmdRandom(const CommandArgs& args);
  int CmdNameCheck(const CommandArgs& args);
  int CmdSetReadMode(const CommandArgs& args);
  int CmdGetD3DMode(const CommandArgs& args);
  int CmdKaisouEnd(const CommandArgs& args);
  int CmdBreak(const CommandArgs& args);
  int CmdWait(const CommandArgs& args);  // args: cancellable, timer
  int CmdTimerReset(const CommandArgs& args);
  int CmdTimerGet(const CommandArgs& args);
  int CmdFlagLoad(const CommandArgs& args);
  int CmdForthKaoWin(const CommandArgs& args);
  int CmdCapture(const CommandArgs& args);  // args: on
  int CmdSetFf(const CommandArgs& args);
  int CmdMacro(const CommandArgs& args);
  int CmdEnding(const CommandArgs& args);
  int CmdMinigame(const CommandArgs& args);
  int CmdMap(const CommandArgs& args);
  int CmdCharSel(const CommandArgs& args);
  int CmdSkipWord(const CommandArgs& args);

  // ---- expressions, assignments, conditions ----
  static constexpr int32_t kErrorValue = INT32_MIN;
  // Left to right, no precedence; the error value after a reported error.
  int32_t EvaluateExpression(const char* text);
  // Copies the operand at text[index] (at most capacity - 1 bytes kept) and
  // leaves index on its last byte.
  void ScanOperandText(const char* text, int& index, char* buffer, int capacity);
  int ScanOperand(const char* text, int& index, char* buffer, int capacity);
  // Division and remainder by 0, and INT32_MIN / -1, leave acc unchanged.
  static int32_t ApplyOperator(int op, int32_t acc, int32_t value);
  static int32_t ApplyComparison(int op, int32_t acc, int32_t value);
  int AssignVariable();
  void SubstituteDefines(char* text, int capacity);
  int RunCondition();
  // The next brace for a condition; 0 at the end of the data.
  int FindBlockBrace(int which);

  // ---- frame pump, input and play modes ----
  // One pass of a wait loop: messages (and later sound and input). False when no
  // script is loaded or the program is closing.
  bool PumpFrame();
  bool PresentFrame(int flag = 1);
  // One pass of a click-waiting loop; true = leave the wait.
  bool PollWaitFrame(bool present, bool clearFontFlag);
  void SetInputBits(uint32_t bits, bool pressed);
  void ClearInputBits(uint32_t bits, bool all);
  // A pending click: consumed, C := 1, auto and skip off; true when the player
  // lets clicks cut effects short.
  bool CheckClickCancel();
  void SetAutoMode(bool on);
  void SetSkipMode(bool on);
  bool IsAutoMode() const;
  bool IsSkipMode() const;
  void SetBacklogOpen(bool v);
  bool IsBacklogOpen() const;
  void SetMessageWindowShown(bool v);
  bool IsMessageWindowShown() const;
  void SetSaveLoadScreenOpen(bool v);
  bool IsSaveLoadScreenOpen() const;
  bool IsTitleMenuOpen() const;
  bool IsConfigScreenOpen() const;
  bool IsWaitingForInput() const;
  // How many waits for the player (a message's click wait, a choice) have begun.
  uint32_t InputWaitsBegun() const;
  bool IsWindowHidden() const;
  bool IsSubScreenOpen() const;
  void RequestHideWindow();
  // Records the request; the click wait carries it out.
  void RequestReturnBeforeJump();
  // The music's loop point: replays a finished loop from its byte.
  void ReplayMusicFromLoopPoint();

  // ---- layers, sprite plan and transitions; background, event and character commands ----
  // Position codes 0..3 are slots 0..3, -1..-3 the back layers 5..7, any other
  // code the front layer 4.
  static int32_t PositionToSlot(int32_t code);
  // The sprite of a slot (the centre by the centre-sprite mode); 18 outside 0..7.
  int32_t SlotToObject(int32_t slot) const;
  // The slot a sprite serves, or -1 (partners and every other sprite).
  static int32_t ObjectToSlot(int32_t object);
  // The slot's defaults into `record` (null: SaveData); the name is kept.
  void ResetLayerSlot(int32_t slot, tagSAVE_DATA* record = nullptr);
  // A new picture in a slot: the defaults, the name, and the animation showing
  // gives it (played once, kept on its last frame).
  void RecordSlotPicture(int32_t slot, const char* picture);
  // Records the picture in the object's slot, then shows it. In fast-forward
  // only the record changes, as the showing would leave it.
  bool PlaceImage(int32_t object, const char* picture, const char* transition, int32_t x, int32_t y,
                  int32_t velocityX, int32_t velocityY, int32_t tiling);
  // Loads, tints, positions and brings in a picture with a transition.
  bool ShowImage(int32_t object, const char* picture, const char* transition, int32_t x, int32_t y);
  // Maps the centre and runs the transition; a centre faded out loses its name.
  bool StartTransition(const char* transition, int32_t o1, int32_t o2, int32_t o3, int32_t o4, int32_t divisor);
  // One transition over frames; objects 2..4 are -1 when not needed. False only
  // when the program is closing.
  bool RunTransition(const char* transition, int32_t o1, int32_t o2, int32_t o3, int32_t o4, int32_t divisor);
  // The recorded tints on a freshly loaded picture (front: the front layer's).
  void ApplyLayerTint(int32_t object, bool front);
  // The background tint of the characters that follow, by background name.
  void LookupTintByName(const char* picture, bool clear);
  // Debug: a black picture naming the missing one, also written to cg.
  bool MakePlaceholderImage(int32_t object, const char* picture);
  // The gallery flag of a picture listed by def_cg; the flag file is written.
  void MarkImageSeen(const char* picture);
  // Writes the live record to the flag file (advance: step over the word first).
  int UpdateFlagFile(uint8_t advance);
  // Before a new background: FADE_IN fades the old scene out, MOSAIC_IN
  // dissolves the old background; other transitions leave it.
  bool FadeOutBeforeBackground(bool withBackground, const char* transition);
  // bg PICTURE TRANSITION.
  int CmdBg(const CommandArgs& args);
  // bg1..bg4_fi: args.n[0] pictures, args.text[0] the transition.
  int CmdBgSet(const CommandArgs& args);
  // ev PICTURE TRANSITION (args.text[0] null), else ev1.. PICTURE.
  int CmdEv(const CommandArgs& args);
  // exchg P1 P2.
  int CmdExchg(const CommandArgs& args);
  // Exchanges two layer slots (positions read from the statement unless given).
  int ExchangeLayers(int given, int32_t positionA, int32_t positionB);
  // sp, spl, spr: args.n[0] is the flag cell holding the default x.
  int CmdSprite(const CommandArgs& args);
  // One picture at a position (read from the statement unless given).
  int ShowSprite(int32_t x, int given, int32_t position, const char* picture, const char* transition);
  int CmdSpLoop(const CommandArgs& args);
  int CmdSpWait(const CommandArgs& args);
  // The frame's view of the game; installed when the interpreter is made.
  static bool InstallDisplayGameLink();
  bool DisplayLinkInstalled = InstallDisplayGameLink();

  // ---- fades, positions, alpha and moves ----
  // Each reads its statement; the forms other commands call with given values
  // say so in their args. 1 goes on, 0 ends the program.
  // Scene fades: n = {withBackground, readTransition, divisor}, text = {transition}.
  int CmdFade(const CommandArgs& args);
  int CmdMono(const CommandArgs& args);
  int CmdPosi(const CommandArgs& args);  // n = {given, position, x, y}
  int CmdMask(const CommandArgs& args);
  int CmdMoveYPosi(const CommandArgs& args);
  int CmdMoveXYPosi(const CommandArgs& args);
  // n = {given, position, x, y, frames, brightnessStep, alphaStep, withOrbit}.
  int CmdMoveXYSet(const CommandArgs& args);
  int CmdMoveXYWait(const CommandArgs& args);  // n = {given, position}
  int CmdSetAllFade(const CommandArgs& args);
  int CmdSetFade(const CommandArgs& args);
  int CmdSetAlpha(const CommandArgs& args);  // n = {faded}
  int CmdScroll(const CommandArgs& args);
  int CmdAllWait(const CommandArgs& args);  // n = {given}
  // Blocking moves, a frame at a time; false only when the program is closing.
  bool MoveLayerY(int32_t object, int32_t targetY, int32_t step);
  bool MoveLayerXY(int32_t object, int32_t x, int32_t y, int32_t frames);
  // The scene (or only its characters) fades with the transition when any of it
  // is shown; fast-forward asks the slots' names.
  bool FadeScene(bool withBackground, const char* transition, int32_t divisor);
  // The sprite of a slot (null outside the table).
  CDIBSprite* LayerSprite(int32_t slot) const;
  // Frames until the sprite's motion has ended (a hidden sprite never moves, so it
  // is at rest) or the player cuts it short; zoom and rotation test the click first.
  void WaitForRest(CDIBSprite* sprite, bool clickFirst, bool (*moving)(CDIBSprite&));

  // ---- zoom, rotation, mosaic, wave, slide, rain and back layers ----
  int CmdZoom(const CommandArgs& args);
  int CmdZoom2(const CommandArgs& args);
  int CmdZoomSet(const CommandArgs& args);
  int CmdZoomWait(const CommandArgs& args);
  int CmdMosaic(const CommandArgs& args);
  int CmdRotate(const CommandArgs& args);
  int CmdRotateSet(const CommandArgs& args);
  int CmdRotateWait(const CommandArgs& args);
  int CmdSetEffect(const CommandArgs& args);
  int CmdSinCos(const CommandArgs& args);
  int CmdSinCosStart(const CommandArgs& args);
  int CmdSlide(const CommandArgs& args);  // n = {to the left}
  int CmdLoopChange(const CommandArgs& args);
  int CmdAlpha(const CommandArgs& args);
  int CmdAlphaWait(const CommandArgs& args);
  int CmdRain(const CommandArgs& args);
  int CmdBackLoad(const CommandArgs& args);
  int CmdBackDisp(const CommandArgs& args);
  int CmdHighContrast(const CommandArgs& args);

  // ---- colour, sprite groups and the pair cross-fade (commands_tint.cpp, pair_crossfade.cpp) ----
  int CmdSetHsv(const CommandArgs& args);
  int CmdSetRgb(const CommandArgs& args);    // n = {kind, index}: kind 0 set_rgb4, 1 the background tints
  int CmdSpx(const CommandArgs& args);
  int CmdSp1Mode(const CommandArgs& args);
  int CmdSpGroup(const CommandArgs& args);   // n = {count, slot}, text = {transition}
  // The group cross-fade of the centre, left and right pairs: a null picture
  // leaves its pair, an empty one takes it away. False when the program closes.
  bool CrossfadeSpritePairs(const char* centrePicture, int32_t centreX, const char* leftPicture, int32_t leftX,
                            const char* rightPicture, int32_t rightX);
  // Whether the pair can blend pixel by pixel: both hold pictures of one size at
  // one x. The union of their opaque boxes comes back in box (x, y, w, h).
  bool MatchLayerPair(int32_t object, int32_t partner, int32_t box[4]);
  // One blended frame into the partner's page: old copy and new page at level.
  void BlendLayerPair(int32_t level, int32_t partner, int32_t object, CDIBitmap* oldCopy, const int32_t box[4]);

  // ---- screen effects (commands_effects.cpp) ----
  // The shake offsets, then one frame: false when the frame fails.
  bool SetScreenOffset(int32_t x, int32_t y);
  int CmdShake(const CommandArgs& args);
  int CmdShake2(const CommandArgs& args);
  // One phase of a circular shake (up, left, down, right by dx or dy) held for
  // `frames` frames; false when it was cut short or the program is closing.
  bool HoldScreenOffset(int32_t phase, int64_t dx, int64_t dy, int32_t frames);
  int CmdShake3(const CommandArgs& args);
  int CmdFlash(const CommandArgs& args);     // n = {flashes, count}
  int CmdFadeAll(const CommandArgs& args);   // n = {kind}: 0 out, 1 in, 2 and 3 white
  // The whole screen dips to black (in: rises from it) through the overlay.
  // False when the program is closing.
  bool FadeAllBlack(bool in);
  // effect, ef2 (the wipe's CmdEffect: that name belongs to the sound effects).
  int CmdRuleWipe(const CommandArgs& args);  // n = {given}, text = {transition, level}
  int CmdBgEffect(const CommandArgs& args);  // n = {given, on}
  int CmdTransSp4(const CommandArgs& args);
  int CmdFadeSp4(const CommandArgs& args);
  int CmdBlueSky(const CommandArgs& args);
  // The message window off (its sprites kept aside) or back on; F2046 follows.
  void SwitchMessageWindow(bool on);

  // ---- sound and voice commands ----
  // Music, effects, sound waits and the loop-point table (commands_sound_music.cpp).
  int CmdMusic(const CommandArgs& args);
  int CmdBgmLoopSet(const CommandArgs& args);
  int CmdEffect(const CommandArgs& args);
  int CmdSoundWait(const CommandArgs& args);
  // The START of bgm1_ex and bgm2_ex in bytes: seconds with a decimal point,
  // else an expression of whole seconds; clamped to 0 .. 2^32 - 1.
  uint32_t MusicStartPosition(const char* start);
  // Until the channel stops, Ctrl, skip, a click (clickable) or a click that
  // may cut effects short; nothing while fast-forwarding.
  void WaitSound(int channel, bool clickable);
  // Puts a saved sound back on its channel (load, backlog, title menu): the
  // record field is set, then the sound plays at its setting's level.
  void RestartSoundChannel(int channel, const char* name, int loop);
  // Voices and speaker pans (commands_sound_voice.cpp).
  int CmdVoice(const CommandArgs& args);
  int CmdVoSel(const CommandArgs& args);
  int CmdSetPan(const CommandArgs& args);
  int CmdPanWait(const CommandArgs& args);
  int CmdCalcPan(const CommandArgs& args);
  // Plays a voice list now, as the voice settings allow. A null list means
  // VoiceName, or the VoiceName of backlog entry `entry` for fromBacklog.
  void PlayVoice(int fromBacklog, int entry, int force, const char* list);
  // Loads the voices of a list onto channels 5.. at their characters' levels;
  // `count` = the channels used.
  void StartVoices(const char* list, int& count);
  // The read-id of the voice statement whose word is at `position` (0 with read
  // marks off); past the registry's limit 0, with a script error the first time.
  int32_t VoiceReadIdAt(int32_t position, bool& limitShown);
  // The script errors of the read registry's limit, once per run each.
  bool VoiceLimitShown = false;
  bool VoiceSelectLimitShown = false;

  // ---- movies and MIDI ----
  int CmdMovie(const CommandArgs& args);
  int PlayMovie(const char* name);
  // The frame timer's share of a playing movie while a menu, dialog or box
  // holds its wait: the sound stays fed and each new picture is shown.
  void FeedMovie();
  int CmdMidi(const CommandArgs& args);
  // Stops the MIDI music and lets its synthesiser go (at the end of the run).
  void ReleaseMidi();
  MidiPlayer* Midi = nullptr;         // made by the first midi that plays
  bool MidiUnavailable = false;      // no soundfont: reported once, midi then only checks its file
  bool MovieUnavailable = false;     // no movie player: reported once, a movie then only ends the sound

  // ---- message window and text ----
  // Statements; each steps over its word and parameters.
  int CmdText(const CommandArgs& args);            // msg, and lines that begin with text
  int CmdSpeakerName(const CommandArgs& args);     // msg2
  int CmdSpeakerFace(const CommandArgs& args);     // msg3
  int CmdWindow(const CommandArgs& args);
  int CmdWindow0Set(const CommandArgs& args);
  int CmdWindowSel(const CommandArgs& args);
  int CmdClearPage(const CommandArgs& args);       // cls
  int CmdBrackets(const CommandArgs& args);        // def_indent, def_kinsoku: n = {opening}
  int CmdWindowSwitch(const CommandArgs& args);    // window_off, window_on: n = {0, on}
  int CmdAutoReturn(const CommandArgs& args);      // n = {0 sets it, 1 clears it}
  int CmdChoiceCentred(const CommandArgs& args);   // n = {on}
  int CmdNameCentred(const CommandArgs& args);     // n = {on}
  int CmdFontRim(const CommandArgs& args);         // accepted, no effect
  int CmdTextSize(const CommandArgs& args);        // moji
  int CmdDefaultX(const CommandArgs& args);        // def_sp_*: n = {flag cell}
  int CmdDateDisplay(const CommandArgs& args);     // date_disp*: n = {wait for a click}
  int CmdNovel(const CommandArgs& args);           // novel_on, novel_off: n = {on}
  // The active window becomes the novel window (novel mode) or window 0.
  void SelectWindowGeometry();
  // The path of a window or name-plate picture: "cg\<name>.bmp" when it exists,
  // else "cg\<name>.psd", asked with the missing-file message when `report`.
  // False when neither exists.
  bool WindowPicturePath(const char* name, char* path, int size, bool report);
  void DrawWindowFrame();
  // show 1 draws the plate for SpeakerName; 0 removes it and forgets the name.
  void DrawNamePlate(int show, uint32_t colour);
  // redraw 0: the statement's text after what the page shows; 1: Token as a whole page.
  void DrawPageText(int redraw, uint32_t colour);
  // After each full-width character: waits that many frames; 0 shows the rest at once.
  void WaitTextFrames(int32_t* wait);
  // `in` with the hero's name placeholders replaced, cut to outSize - 1 bytes.
  size_t ExpandNamePlaceholders(char* out, size_t outSize, const char* in);
  // The face picture of the speaker of a voice list (null or empty: none).
  void ShowSpeakerFace(const char* voiceList);
  // fromRecord 0 reads the size from the statement; value 1 is the first size.
  void SetTextSize(int fromRecord, int value);
  // Speaker name and page text in one static buffer.
  const char* GetPageText();
  // Window 0 has been defined: text may be shown.
  uint8_t PageReady = 0;
  size_t SpeakerNameSize = 0;

  // ---- click wait, icon bar, return cursor ----
  int CmdWaitClick(const CommandArgs& args);  // ret, ret_noskip, key: n = {skipAllowed, endsPage}
  int WaitClick(int skipAllowed, int endsPage);
  // One pass of the window's input: 0 nothing, 1 a save was loaded, 2 go on,
  // 3 the backlog jumped back, 4 redraw, 5 the hovered icon changed.
  int PollWindowInput(int inChoice);
  void LoadIconBar();
  void UpdateReturnCursor();
  void PlaceReturnCursor();
  // 3 hides the window group (remembering it), 1 brings it back.
  void SaveRestoreWindowObjects(int mode);
  // The window drag's movement; the window stays where it is.
  void MoveMessageWindow(int dx, int dy);

  // ---- choices ----
  // def_sel, def_sel2: n = {withNames}.
  int CmdRegisterChoice(const CommandArgs& args);
  // def_selmes, def_selmes2: n = {buffer}.
  int CmdChoiceMessage(const CommandArgs& args);
  // select, select2, select3: n = {shuffle, pictures}.
  int CmdSelect(const CommandArgs& args);
  int RegisterChoice(int withNames);
  int RunChoice(int shuffle, int pictures);
  void BuildChoiceDisplay(int pictures);

  // ---- backlog ring ----
  // Writes the entry at the ring's head: the voice statement's snapshot
  // (finish 0), the click wait's finish (finish 1), the choice's page (text).
  void RecordBacklogEntry(int replace, const char* text, int finish);

  // ---- backlog screen and page view ----
  bool RunBacklogScreen();  // true: jumped back
  void OpenBacklogWindow();
  // index: a ring index (isEntry 1) or a distance from the head.
  bool ReplayBacklogVoice(int index, int isEntry);
  // Entry (head - distance) as the backlog page; restore 1 brings its scene back.
  bool DrawBacklogPage(int distance, int restore);
  // The jump back to the entry at distance d (false: its script is missing or
  // does not load, and the game is put back to `before`); sprites 30..79 get
  // `groupVisible` back.
  bool JumpBackInBacklog(int32_t d, const bool* groupVisible, const tagSAVE_DATA& before);

  // ---- save files, special slots, quick save and load ----
  int CmdFlagUpdate(const CommandArgs& args);  // n = {advance}
  // 1 written; 0 the write failed (reported).
  int WriteSaveSlot(int slot);
  // 1 loaded; 0 not loaded, the game goes on as it was.
  int LoadSaveSlot(int slot, int fromPlayer);
  // Read position := offset (clamped into the script), line counted again.
  int SeekScript(int32_t offset);
  // Captions and enabling of the slot menu items (script/slot_menu.h).
  void UpdateSlotMenuItems(uint8_t enable);
  void EnableSlotMenuItems(uint8_t enable);
  void JumpToNextChoice();
  void RequestLastChoiceLoad();
  void RequestQuickLoad();
  void RequestQuickSave();
  // 2 while fast-forwarding, 1 after a load, else 0.
  int ServiceSlotRequests();
  // Called after a scene rebuild; nothing to do.
  void RedrawHook();
  // Pieces of the load and the rebuild (scene_rebuild.cpp): the slots' sprites
  // from the record (placed afresh, then given `loaded`'s look), the four sounds,
  // the page of text on a new surface, the effect hooks.
  void RestoreSlotSprites(const tagSAVE_DATA& loaded);
  void RestartRecordSounds();
  void RedrawTextSurface(bool evenWhenEmpty);
  void ReapplyEffects();
  // One slot's sprite made afresh from the record; `loaded` also restores its
  // brightness and alpha and holds a finished animation on its last frame.
  void ReloadSlotSprite(int32_t slot, bool loaded);

  // ---- save and load slot screen ----
  int CmdLoadSave(const CommandArgs& args);  // load, save: n = {load mode}
  bool RunSaveLoadScreen(int load);          // true: a save was loaded
  int SaveWithComment(int slot);
  int ConfirmByThumbnail(int load, int slot);

  // ---- title menu, affection meter, parameters, extras ----
  int CmdTitleMenu(const CommandArgs& args);      // menu
  int CmdAffectionMeter(const CommandArgs& args);  // koukando_disp: n = {redraw}
  int CmdParamCalc(const CommandArgs& args);
  int CmdExtra(const CommandArgs& args);
  int RunTitleMenu();
  // redraw 0: the koukando_disp word; 1: drawn again after a load or rebuild.
  int ShowAffectionMeter(uint8_t redraw);

  // ---- in-game config screen ----
  // 1 when the program is closing or returning to the title, else 0.
  int RunConfigScreen();


  // ---- fields ----
  uint8_t ActivationNotice = 0;
  uint8_t FastForward = 0;
  int32_t TextX = 0;
  int32_t TextY = 0;
  int32_t IndentColumn = 0;
  void* DisplayWindow = nullptr;
  tagSAVE_DATA* Record = nullptr;
  uint8_t* Data = nullptr;  // Size bytes, then SCRIPT_TAIL zero bytes
  char LineText[LINE_TEXT_SIZE] = {};
  char Token[TOKEN_SIZE] = {};
  int32_t Line = 1;
  int32_t Position = 1;
  int32_t Size = 0;
  int32_t LineLength = 0;
  char* PageText = nullptr;  // PAGE_TEXT_SIZE bytes
  char* SpeakerName = nullptr;  // malloc'd
  int32_t NewPage = 0;
  int32_t MouseX = 0;
  int32_t MouseY = 0;
  int32_t ChoiceCount = 0;
  int32_t ChoiceOrdinal = 0;
  int32_t ChoiceShown = 0;
  char* ChoiceTexts[CHOICE_MAX] = {};  // malloc'd
  int32_t ChoiceOrdinals[CHOICE_MAX] = {};
  uint8_t TopScript = 0;
  char ScriptPath[SCRIPT_PATH_SIZE] = {};
  uint8_t LastChoiceLoadRequest = 0;
  uint8_t QuickLoadRequest = 0;
  uint8_t QuickSaveRequest = 0;
  uint8_t HideWindowRequest = 0;
  uint8_t WindowHidden = 0;
  uint8_t SubScreenOpen = 0;
  uint8_t TitleMenuOpen = 0;
  uint8_t ConfigScreenOpen = 0;
  uint8_t WaitingForInput = 0;
  uint32_t InputWaits = 0;
  int64_t TimerBase = 0;  // monotonic milliseconds of timer_reset
  uint8_t ReturnBeforeJumpRequest = 0;
  uint8_t BacklogVoiceKept = 0;
  // Set while PumpFrame runs; the frame timer does not re-enter it.
  bool PumpRunning = false;
  // Sound under modal boxes: the frame timer's tick, the pump's sound steps
  // alone, and the ticks seen while the current pump dispatches.
  void FrameTimerTick();
  void PumpSoundSteps();
  // The frame pump after its dispatch: sound, pointer and Ctrl.
  bool PumpFrameSteps();
  int PumpTicks = 0;

 private:
  void ClearRequestsAndScreens();
  void AdvanceLine();
  int EndOfScript();
  void SkipWord();
  // Reads one parameter (at most PARAMETER_SIZE - 1 bytes) and steps over it.
  int ReadParameter(char* buffer);
  int32_t ReadNumber();
  int DefinePair(CList& list);
  // Ctrl held, an allowed click, skip mode, or auto mode cutting effects short.
  bool EffectCancelTest();
  // The same with the click tested first, so a click is consumed even under Ctrl.
  bool EffectCancelTestClickFirst();
  // The same without the click.
  bool EffectCancelTestNoClick();
  // Every gallery picture writes the flag file again: a failure is told once
  // in the interpreter's life, which is the program's run.
  bool flagFileFailureShown_ = false;
};

extern CScript* Script;

// The name (without ".scr") of the script that follows `current` in the script
// archive's index, passing over "_Open"; false when there is none.
bool NextScriptInArchive(const char* current, char* next, size_t capacity);

// A "decimal" parameter: a number with a fraction, read without regard to the
// locale (leading blanks and '+' skipped; text without a number reads as 0). A
// value that is not finite gives `fallback`; any other is clamped to lo..hi.
double ReadDecimal(const char* text, double lo, double hi, double fallback);

// The end-of-script message is still to be shown (set again by a return to title).
extern uint8_t EndOfScriptNotice;
// def_sel2's names per registered choice: mark pictures, or for select3 the
// picture with its x and y; an empty name ends a list.
extern char ChoicePictureNames[CHOICE_MAX][10][PARAMETER_SIZE];

// Set by forth_kao_win; cleared on return to the title.
extern uint8_t ForceFaceWindow;

// Play modes and screen states read by the main window.
extern uint8_t AutoMode;
extern uint8_t SkipMode;
extern uint8_t MessageWindowShown;
extern uint8_t BacklogOpen;
extern uint8_t SaveLoadScreenOpen;
