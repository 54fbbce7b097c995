/*
 * Sets up, resets and tears down the interpreter's state. Reset drops the loaded script and its
 * choices but keeps the page text and speaker name; FreeBuffers runs Reset and then frees those
 * too, as the destructor does.
 */
#include "script/script.h"

#include <cstdlib>
#include <cstring>
#include <new>

CScript* Script = nullptr;

CScript::CScript() {
  PageText = new (std::nothrow) char[PAGE_TEXT_SIZE]();
  ClearRequestsAndScreens();
  MessageWindowShown = 0;
}

CScript::~CScript() {
  ReleaseMidi();
  FreeBuffers();
}

void CScript::FreeBuffers() {
  Reset();
  delete[] PageText;
  PageText = nullptr;
  std::free(SpeakerName);
  SpeakerName = nullptr;
  ScriptPath[0] = 0;
}

void CScript::ClearRequestsAndScreens() {
  LastChoiceLoadRequest = QuickLoadRequest = QuickSaveRequest = 0;
  HideWindowRequest = 0;
  TitleMenuOpen = ConfigScreenOpen = WaitingForInput = 0;
  BacklogOpen = 0;
  SaveLoadScreenOpen = 0;
}

void CScript::Reset() {
  delete[] Data;
  Data = nullptr;
  Size = 0;
  LineText[0] = 0;
  Token[0] = 0;
  Line = 1;
  Position = 1;
  LineLength = 0;
  NewPage = 1;
  // Nulling each pointer lets Reset run again, as FreeBuffers does at destruction, without freeing
  // a text twice.
  for (auto& t : ChoiceTexts) {
    std::free(t);
    t = nullptr;
  }
  ChoiceCount = 0;
  ChoiceOrdinal = 0;
  ClearRequestsAndScreens();
}

void CScript::AdvanceLine() {
  ++Line;
  LineLength = 0;
}
