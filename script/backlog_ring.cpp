// The backlog ring in the record: one entry per message. The voice statement
// takes the scene as the message starts, the click wait finishes the entry and
// moves the head on; a choice makes an entry of its own.
#include <cstring>

#include "settings/settings.h"
#include "platform/sjis.h"
#include "script/save_data.h"
#include "script/save_slots.h"
#include "script/script.h"

void CopyWholeCharacters(char* cell, size_t size, const char* source, size_t sourceSize) {
  if (size == 0) return;
  const size_t length = strnlen(source, sourceSize);
  size_t n = 0;
  while (n < length) {
    // A lead byte needs its second byte inside the text.
    const size_t step = CScript::IsLeadByte(static_cast<uint8_t>(source[n])) && n + 1 < length ? 2 : 1;
    if (n + step > size - 1) break;
    n += step;
  }
  std::memmove(cell, source, n);
  cell[n] = 0;
}

namespace {
template <size_t N, size_t M>
void CopyName(char (&cell)[N], const char (&source)[M]) {
  CopyWholeCharacters(cell, N, source, M);
}
}  // namespace

void CScript::RecordBacklogEntry(int replace, const char* text, int finish) {
  if (!Record) return;
  tagSAVE_DATA& r = *Record;
  const bool hasText = text && text[0];
  // Rewriting the newest entry needs one to be there.
  if (replace && hasText && r.BacklogCount > 0) {
    r.BacklogCount = r.BacklogCount - 1;
    r.BacklogWrapped = 0;
    r.BacklogHead = (r.BacklogHead - 1) & (BACKLOG_SIZE - 1);
  }
  tagBACKLOG_ENTRY& e = r.Backlog[r.BacklogHead & (BACKLOG_SIZE - 1)];
  CopyName(e.VoiceName, r.VoiceName);

  if (replace) {
    if (text) CopyWholeCharacters(e.PageText, sizeof e.PageText, text, std::strlen(text) + 1);
    e.Speaker[0] = 0;
  } else {
    const char* speaker = SpeakerName ? SpeakerName : "";
    if (std::strcmp(speaker, SJ("●名●")) == 0)
      speaker = UserName;
    else if (std::strcmp(speaker, SJ("▲氏▲")) == 0)
      speaker = UserFamily;
    CopyWholeCharacters(e.Speaker, sizeof e.Speaker, speaker, std::strlen(speaker) + 1);
    if (hasText) {
      CopyWholeCharacters(e.PageText, sizeof e.PageText, text, std::strlen(text) + 1);
    } else {
      // The page with the hero's names in; the names may make it longer.
      static char expanded[PAGE_TEXT_SIZE * 2];
      ExpandNamePlaceholders(expanded, sizeof expanded, PageText ? PageText : "");
      CopyWholeCharacters(e.PageText, sizeof e.PageText, expanded, sizeof expanded);
    }
  }

  if (!finish) {
    CopyName(e.ScriptName, r.ScriptName);
    CopyName(e.BgmName, r.BgmName);
    CopyName(e.SeName, r.SeName);
    CopyName(e.SeBgmName, r.SeBgmName);
    CopyName(e.SeXName, r.SeXName);
    e.SeLoop = r.SeLoop;
    e.SeBgmLoop = r.SeBgmLoop;
    e.SeXLoop = r.SeXLoop;
    e.ReadId = r.ReadId;
    std::memcpy(e.Vars, r.Vars, sizeof e.Vars);
    std::memcpy(e.Flags, r.Flags, sizeof e.Flags);
    for (int slot = 0; slot < SLOT_COUNT; ++slot) CopyName(e.SlotName[slot], r.SlotName[slot]);
    CopySlotBlock(e, r);
    return;
  }

  CopyName(e.WindowPicture, r.ActiveWindow.Picture);
  e.WindowX = r.ActiveWindow.Geometry[0];
  e.WindowY = r.ActiveWindow.Geometry[1];
  e.Complete = 1;
  e.ScreenPan = r.ScreenPan;
  int32_t head = r.BacklogHead + 1;
  if (head > BACKLOG_SIZE - 1) {
    r.BacklogWrapped = 1;
    head = 0;
  }
  r.BacklogHead = head;
  if (r.BacklogCount < BACKLOG_SIZE) r.BacklogCount = r.BacklogCount + 1;
}
