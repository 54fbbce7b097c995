// Script text from anywhere: the tokenizer, the line copy, the voice index, the
// evaluator, assignments and conditions must stay inside their buffers whatever
// the bytes.
#include <cstdlib>
#include <cstring>
#include <new>

#include "fuzz_interpreter.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/voice_index.h"

namespace {
void Feed(CScript& s, const uint8_t* data, size_t size) {
  s.Reset();
  s.Record = &SaveData;
  s.Data = new uint8_t[size + SCRIPT_TAIL];
  std::memcpy(s.Data, data, size);
  std::memset(s.Data + size, 0, SCRIPT_TAIL);
  s.Size = static_cast<int32_t>(size);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  CScript& s = FuzzInterpreter();
  Feed(s, data, size);
  BuildVoiceIndex(s.Data, s.Size);
  int capacity = 1 + data[0] % 80;
  char token[TOKEN_SIZE];
  for (int guard = 0; guard < 100000; ++guard) {
    s.CopySourceLine();
    int n = s.ReadToken(token, guard % 2 ? capacity : TOKEN_SIZE);
    if (static_cast<int>(std::strlen(token)) > n) std::abort();
    if (!token[0]) break;  // the end, as the dispatcher sees it
    const int before = s.Position;
    std::memcpy(s.Token, token, std::strlen(token) + 1);
    int result = 1;
    if (token[0] == '[') {
      result = s.RunCondition();
    } else if (CScript::HasAssignment(token)) {
      result = s.AssignVariable();
    } else {
      s.EvaluateExpression(token);
      s.ResolveDefine(token, sizeof token);
      s.Position += static_cast<int>(std::strlen(s.Token));
    }
    if (!result) break;  // the program would end here
    if (s.Position <= before) std::abort();
  }
  if (s.Position > s.Size + 2) std::abort();
  return 0;
}
