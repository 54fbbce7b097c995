/*
 * Names the slot files and decides whether the bytes of one may become a game record.
 * CheckSaveFile tests size, checksum and version, then calls Sanitize, which ends the texts so
 * that the name checks can walk them as C strings, and last refuses names that could lead out of
 * their folder. Its result is 0 or a place code, which SaveFileMessage turns into Shift-JIS text.
 */
#include <cstdio>
#include <cstring>

#include "platform/sjis.h"
#include "script/save_slots.h"
#include "script/script.h"

void SaveSlotFileName(int slot, char* out, size_t size) { std::snprintf(out, size, "Save%03d.dat", slot); }

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A voice list: names between colons.
bool VoiceListStaysInFolder(const char* list) {
  char name[sizeof tagSAVE_DATA::VoiceName];
  for (const char* p = list;;) {
    const char* end = std::strchr(p, ':');
    // The list is split before checking, because NameStaysInFolder refuses colons. "a::b" gives
    // "a", "" and "b", and the empty part passes.
    const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n >= sizeof name) return false;
    std::memcpy(name, p, n);
    name[n] = 0;
    if (!NameStaysInFolder(name)) return false;
    if (!end) return true;
    p = end + 1;
  }
}

template <size_t N>
bool Stays(const char (&cell)[N]) {
  return NameStaysInFolder(cell);
}

bool NamesStayInFolder(const tagBACKLOG_ENTRY& e) {
  for (const auto& name : e.SlotName)
    if (!Stays(name)) return false;
  return Stays(e.ScriptName) && Stays(e.BgmName) && Stays(e.SeName) && Stays(e.SeBgmName) && Stays(e.SeXName) &&
         Stays(e.WindowPicture) && VoiceListStaysInFolder(e.VoiceName);
}

bool NamesStayInFolder(const tagSAVE_DATA& r) {
  for (const auto& name : r.SlotName)
    if (!Stays(name)) return false;
  if (!Stays(r.ScriptName) || !Stays(r.BgmName) || !Stays(r.SeName) || !Stays(r.SeBgmName) || !Stays(r.SeXName) ||
      !VoiceListStaysInFolder(r.VoiceName))
    return false;
  for (const tagWINDOW_DEF* w : {&r.ActiveWindow, &r.MessageWindowDef, &r.NamePlateDef, &r.NovelWindowDef})
    if (!Stays(w->Picture)) return false;
  if (!Stays(r.ChoiceWindowPicture)) return false;
  // All 256 entries are checked, whatever BacklogCount says.
  for (const tagBACKLOG_ENTRY& e : r.Backlog)
    if (!NamesStayInFolder(e)) return false;
  return true;
}
}  // namespace

bool NameStaysInFolder(const char* name) {
  if (IsSeparator(name[0])) return false;
  const char* component = name;
  // Steps by whole characters: the second byte of a Shift-JIS character can equal a backslash and
  // must not split the name.
  for (const char* p = name;; p += CScript::CharLength(p)) {
    const bool end = !*p;
    if (end || (CScript::CharLength(p) == 1 && IsSeparator(*p))) {
      // Only a component of exactly two dots is refused: "bg\..\x" fails, "a..b" passes.
      if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
      if (end) return true;
      component = p + 1;
    } else if (*p == ':' && CScript::CharLength(p) == 1) {
      return false;
    }
  }
}

int CheckSaveFile(const void* bytes, size_t size, tagSAVE_DATA* out) {
  // Every file the program writes has the record's size: a plain byte sum
  // cannot tell missing zero bytes.
  if (size != SAVE_FILE_SIZE) return SAVE_PLACE_DAMAGED;
  // The output is overwritten before the remaining tests, so its contents count only when the
  // result is 0.
  std::memcpy(static_cast<void*>(out), bytes, SAVE_FILE_SIZE);
  if (out->ComputeChecksum() != out->Checksum) return SAVE_PLACE_DAMAGED;
  if (out->Version < RECORD_VERSION) return SAVE_PLACE_VERSION;
  out->Sanitize();
  if (!NamesStayInFolder(*out)) return SAVE_PLACE_DAMAGED;
  return 0;
}

const char* SaveFileMessage(int place) {
  switch (place) {
    case SAVE_PLACE_WRITE_FAILED: return SJ("セーブできませんでした");
    case SAVE_PLACE_MISSING: return SJ("セーブデータがありません");
    case SAVE_PLACE_VERSION: return SJ("セーブデータのバージョンが違います");
    // Also covers SAVE_PLACE_DAMAGED and any unknown code.
    default: return SJ("セーブデータが壊れています");
  }
}
