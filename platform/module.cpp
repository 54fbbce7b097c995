#include "platform/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>

namespace {
std::string g_moduleFolder;

struct Loaded {
  const void* entry = nullptr;
  std::string error;
};
}  // namespace

const std::string& ModuleFolder() { return g_moduleFolder; }

void SetModuleFolder(const std::string& folder) { g_moduleFolder = folder; }

const void* ModuleEntry(const char* fileName, const char* entry, uint32_t abi, std::string* error) {
  static std::map<std::string, Loaded> loaded;
  const std::string path = ModuleFolder() + "/" + fileName;
  auto [it, fresh] = loaded.try_emplace(path);
  Loaded& m = it->second;
  if (fresh) {
    // A path with a slash is never searched for: only this file is opened. The
    // module stays for the run; its libraries may keep threads of their own.
    if (ModuleFolder().empty() || ModuleFolder()[0] != '/') {
      // A relative folder would be the game's own.
      m.error = std::string("The module folder is not known: ") + fileName;
    } else if (access(path.c_str(), F_OK) != 0) {
      m.error = "No such module: " + path;
    } else if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      using Entry = const void* (*)();
      if (auto f = reinterpret_cast<Entry>(dlsym(handle, entry)))
        m.entry = f();
      if (!m.entry) {
        m.error = "Not a module of this program: " + path;
      } else if (*static_cast<const uint32_t*>(m.entry) != abi) {
        m.entry = nullptr;
        m.error = "A module of another build of the program: " + path;
      }
    } else {
      const char* why = dlerror();
      m.error = why ? why : "The module cannot be loaded: " + path;
    }
  }
  if (!m.entry && error) *error = m.error;
  return m.entry;
}
