// The save and load slot screen's state that outlives it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int SAVE_SLOT_PAGES = 8;
constexpr int SAVE_SLOT_PLACES = 10;  // per page
constexpr size_t SAVE_COMMENT_DEFAULT = 56;  // bytes of the proposed comment

// The page (0..7) each mode showed last; 0 at start.
extern int32_t LastLoadPage;
extern int32_t LastSavePage;
// Erase mode of the open screen; cleared when it opens.
extern uint8_t SaveLoadEraseMode;

// The proposed comment of a save from the speaker and page text `text`: only
// its two-byte characters, the hero's names put in, cut to whole characters
// of at most SAVE_COMMENT_DEFAULT bytes.
class CScript;
void MakeDefaultComment(CScript& script, const char* text, char* out, size_t size);
