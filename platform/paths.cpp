#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sjis.h"

namespace {
std::string g_programFile;
std::string g_programFolder;

std::string CurrentDir() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf)) return buf;
  return ".";
}

// Lexical normalisation: removes "." and resolves ".." without touching the disk.
std::string Normalize(const std::string& abs) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= abs.size()) {
    size_t j = abs.find('/', i);
    if (j == std::string::npos) j = abs.size();
    std::string c = abs.substr(i, j - i);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::string out;
  for (auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

bool EqualsFoldAscii(const std::string& a, const char* b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t k = 0; k < n; ++k) {
    unsigned char x = a[k], y = b[k];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}
}  // namespace

void SetProgramPath(const char* argv0) {
  std::string p = argv0 ? argv0 : "";
  if (p.find('/') == std::string::npos) {
    // Found through PATH or started from the current folder: the current folder
    // stands in for the program folder.
    g_programFolder = CurrentDir();
    g_programFile = g_programFolder + "/" + (p.empty() ? "kaleno" : p);
    return;
  }
  if (p[0] != '/') p = CurrentDir() + "/" + p;
  p = Normalize(p);
  g_programFile = p;
  g_programFolder = p.substr(0, p.rfind('/'));
  if (g_programFolder.empty()) g_programFolder = "/";
}

const std::string& ProgramFolder() {
  if (g_programFolder.empty()) g_programFolder = CurrentDir();
  return g_programFolder;
}

const std::string& ProgramFile() {
  if (g_programFile.empty()) g_programFile = ProgramFolder() + "/kaleno";
  return g_programFile;
}

std::string ProgramBaseName() {
  std::string f = ProgramFile();
  f = f.substr(f.rfind('/') + 1);
  size_t dot = f.rfind('.');
  if (dot != std::string::npos && dot > 0) f = f.substr(0, dot);
  return f;
}

std::string ResolvePath(const char* enginePath) {
  if (!enginePath) return {};
  // Decode first: 0x5C can be the second byte of a two-byte character.
  std::string p = SjisToUtf8(enginePath);
  for (auto& ch : p)
    if (ch == '\\') ch = '/';
  bool absolute = !p.empty() && p[0] == '/';
  bool stillMatching = true;
  std::string dir = absolute ? "/" : ".";
  size_t i = absolute ? 1 : 0;
  std::string result;
  bool first = true;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string comp = p.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    std::string chosen = comp;
    if (stillMatching && comp != "." && comp != "..") {
      std::string exact = (dir == "/" ? "" : dir) + "/" + comp;
      struct stat st;
      if (stat(exact.c_str(), &st) != 0) {
        stillMatching = false;
        if (DIR* d = opendir(dir.c_str())) {
          while (dirent* e = readdir(d)) {
            if (EqualsFoldAscii(comp, e->d_name)) {
              chosen = e->d_name;
              stillMatching = true;
              break;
            }
          }
          closedir(d);
        }
      }
    }
    dir = (dir == "/" ? "" : dir) + "/" + chosen;
    if (first && !absolute)
      result = chosen;
    else
      result += "/" + chosen;
    first = false;
  }
  if (absolute) return result.empty() ? "/" : result;
  return result;
}

namespace {
// The path with every link on the way followed, as far as it exists; the part
// that does not exist yet is appended as written. False when a link leads
// nowhere: a write there would land wherever the link points.
bool RealPath(const std::string& path, std::string* out) {
  std::string cur = path[0] == '/' ? "" : CurrentDir();
  if (cur == "/") cur.clear();
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      cur.erase(cur.rfind('/') == std::string::npos ? 0 : cur.rfind('/'));
      continue;
    }
    std::string next = cur + "/" + comp;
    struct stat st;
    if (lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      char real[PATH_MAX];
      if (!realpath(next.c_str(), real)) return false;
      next = strcmp(real, "/") == 0 ? "" : real;
    }
    cur = next;
  }
  *out = cur.empty() ? "/" : cur;
  return true;
}
}  // namespace

bool PathInsideProgramFolder(const std::string& linuxPath) {
  if (linuxPath.empty()) return false;
  // Both sides resolved: a game folder reached through a link is still itself,
  // and a link inside it that points elsewhere is outside.
  std::string abs, folder;
  if (!RealPath(linuxPath, &abs) || !RealPath(ProgramFolder(), &folder)) return false;
  if (folder == "/") return true;
  return abs.size() > folder.size() && abs.compare(0, folder.size(), folder) == 0 &&
         abs[folder.size()] == '/';
}

std::string ProgramFolderFile(const char* name) {
  const std::string& folder = ProgramFolder();
  std::string found = name;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcmp(e->d_name, name) == 0) {
        found = name;
        break;
      }
      if (EqualsFoldAscii(e->d_name, name)) found = e->d_name;
    }
    closedir(d);
  }
  return (folder == "/" ? "" : folder) + "/" + found;
}

bool ChangeToProgramFolder() { return chdir(ProgramFolder().c_str()) == 0; }
