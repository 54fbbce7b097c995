/*
 * Keeps text pairs in one fixed array, filled in order and searched from the front, with each text
 * a malloc'd copy. Find leaves the cursor on its match, and Set relies on that to know which value
 * to replace. If the array cannot be allocated, both simply answer failure.
 */
#include "files/list.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "files/ascii_case.h"

CList Defines;
CList CgDefines;

namespace {
char* CopyText(const char* s) {
  size_t n = std::strlen(s) + 1;
  auto* p = static_cast<char*>(std::malloc(n));
  if (p) std::memcpy(p, s, n);
  return p;
}

}  // namespace

CList::CList() { pairs = new (std::nothrow) tagLIST_PAIR[kCapacity](); }

CList::~CList() {
  if (!pairs) return;
  for (int32_t i = 0; i < count; ++i) {
    std::free(pairs[i].key);
    std::free(pairs[i].value);
  }
  delete[] pairs;
}

bool CList::Set(const char* key, const char* value) {
  if (!pairs || !key || !value || count >= kCapacity) return false;
  if (Find(key, true)) {
    // Copied before the old value is freed, so failure keeps the old text and `value` may even
    // point into it.
    char* fresh = CopyText(value);
    if (!fresh) return false;
    std::free(pairs[cursor].value);
    pairs[cursor].value = fresh;
    return true;
  }
  char* k = CopyText(key);
  char* v = CopyText(value);
  if (!k || !v) {
    std::free(k);
    std::free(v);
    return false;
  }
  pairs[count].key = k;
  pairs[count].value = v;
  ++count;
  return true;
}

const char* CList::Find(const char* key, bool exact) {
  if (!pairs || !key) return nullptr;
  for (cursor = 0; cursor < count; ++cursor) {
    const tagLIST_PAIR& p = pairs[cursor];
    if (!p.key) break;
    if (exact ? std::strcmp(p.key, key) == 0 : EqualIgnoringAsciiCase(p.key, key)) return p.value;
  }
  return nullptr;
}
