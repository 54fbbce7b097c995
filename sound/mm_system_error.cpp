/*
 * Turns a multimedia result code into a readable name and shows it in a message box with the
 * number of the reporting site. The name is looked up in two tables, then in the system's wave
 * error text, and a fixed Shift-JIS phrase covers a code that none of them knows.
 */
#include "sound/mm_system_error.h"

#include <cstdio>

#include "platform/acm.h"
#include "platform/boxes.h"
#include "platform/sjis.h"

namespace {
// Indexed by code minus 256, so the order must stay as it is: 265 picks entry 9,
// MMIOERR_CHUNKNOTFOUND.
const char* const kMmioNames[] = {
    "MMIOERR_BASE",          "MMIOERR_FILENOTFOUND",    "MMIOERR_OUTOFMEMORY",    "MMIOERR_CANNOTOPEN",
    "MMIOERR_CANNOTCLOSE",   "MMIOERR_CANNOTREAD",      "MMIOERR_CANNOTWRITE",    "MMIOERR_CANNOTSEEK",
    "MMIOERR_CANNOTEXPAND",  "MMIOERR_CHUNKNOTFOUND",   "MMIOERR_UNBUFFERED",     "MMIOERR_PATHNOTFOUND",
    "MMIOERR_ACCESSDENIED",  "MMIOERR_SHARINGVIOLATION", "MMIOERR_NETWORKERROR",  "MMIOERR_TOOMANYOPENFILES",
    "MMIOERR_INVALIDFILE"};
const char* const kAcmNames[] = {"ACMERR_NOTPOSSIBLE", "ACMERR_BUSY", "ACMERR_UNPREPARED", "ACMERR_CANCELED"};

std::string CodeName(uint32_t code) {
  if (code >= 256 && code <= 272) return kMmioNames[code - 256];
  if (code >= 512 && code <= 515) return kAcmNames[code - 512];
  // The system's text is cut to the 256 bytes it is read into.
  if (const char* text = WaveOutErrorText(code)) return std::string(text).substr(0, 255);
  return SJ("未定義のエラー");
}
}  // namespace

std::string FormatMmSystemError(int site, uint32_t code) {
  char tail[32];
  snprintf(tail, sizeof tail, " : 0x%08X", code);
  return "MMSystem (" + std::to_string(site) + ")\n" + CodeName(code) + tail;
}

void ShowMmSystemError(int site, uint32_t code) {
  ShowMessageBox(BoxOwner::None, FormatMmSystemError(site, code).c_str(), "MMSystem Error", MB_OK);
}
