/*
 * Composes the text of an error box and shows it; null texts count as empty.
 */
#include "files/system_error.h"

#include <cstring>

#include "platform/boxes.h"

std::string FormatSystemError(const char* module, int place, const char* message, const char* detail) {
  const char* tag = module ? module : "";
  // Module "a\b", place 12, message "Bad" and detail "x.bmp" give "b (12)", a line break and "Bad
  // x.bmp".
  if (const char* slash = strrchr(tag, '\\')) tag = slash + 1;
  std::string text = tag;
  text += " (" + std::to_string(place) + ")\n";
  text += message ? message : "";
  text += " ";
  text += detail ? detail : "";
  return text;
}

int ShowSystemError(const char* module, int place, const char* message, const char* detail) {
  std::string text = FormatSystemError(module, place, message, detail);
  return ShowMessageBox(BoxOwner::None, text.c_str(), "System Error", MB_OK);
}
