// CList: a dictionary of text pairs, at most 1000 of them, that only grows.
// Its instances hold the script's `define` and `def_cg` pairs.
#pragma once
#include <cstdint>

struct tagLIST_PAIR {
  char* key;    // owned copy, null when free
  char* value;  // owned copy, null when free
};

class CList {
 public:
  static constexpr int32_t kCapacity = 1000;

  CList();
  ~CList();
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;

  // Appends a pair, or gives an exactly equal key a fresh copy of the value.
  // False when 1000 pairs are held (even for a known key) or memory fails.
  bool Set(const char* key, const char* value);
  // The value of the first matching pair, or null. Not exact: ASCII letters
  // compare without regard to case. The cursor is left at the match.
  const char* Find(const char* key, bool exact);

  int32_t Count() const { return count; }
  int32_t Cursor() const { return cursor; }

 private:
  int32_t count = 0;
  int32_t cursor = 0;
  tagLIST_PAIR* pairs = nullptr;
};

extern CList Defines;
extern CList CgDefines;
