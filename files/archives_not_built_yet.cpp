// Archives and the read registry are not built yet: opening and saving report failure.
#include "files/arc_file.h"
#include "files/read_list.h"

CArcFile* ScriptArc = nullptr;
CArcFile* ImageArc = nullptr;
CArcFile* WaveArc = nullptr;
CReadList ReadList;

static bool ArchivesNotBuiltYet() { return false; }

bool CArcFile::Open(const char*, bool) { return ArchivesNotBuiltYet(); }
bool CArcFile::OpenPatch(const char*, bool) { return ArchivesNotBuiltYet(); }
bool CReadList::Load(const char*) { return ArchivesNotBuiltYet(); }
bool CReadList::Save(const char*) { return ArchivesNotBuiltYet(); }
int CReadList::BeginScript(const char*) { return ArchivesNotBuiltYet(); }
int CReadList::Register(const char*, int, int) { return ArchivesNotBuiltYet(); }
