/*
 * Holds two start-up flags and shows error boxes owned by the main window.
 */
#include "settings/globals.h"

#include "platform/boxes.h"

uint8_t DebugMode = 0;
uint8_t GdiRequested = 0;

void ShowVersionError(const std::string& textSjis) {
  ShowMessageBox(BoxOwner::MainWindow, textSjis.c_str(), kVersionCaption, MB_OK | MB_ICONERROR);
}
