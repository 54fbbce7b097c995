// Where Qt looks for its plugins and its other files. Qt's own folders, and the
// user's QT_PLUGIN_PATH: never the folder of the program file (Qt adds it on its
// own), which a copy of the program shares with a downloaded game that could
// hold plugins of its own, nor a qt.conf beside it (the program carries its own,
// naming the folders of the Qt it was built with).
#pragma once

// Called before the application object is made, and again right after it.
// Entries of QT_PLUGIN_PATH and QT_QPA_PLATFORM_PLUGIN_PATH that are relative
// (the current folder is the game's) or lead into the program file's folder or
// the game's are left out.
void KeepQtToItsOwnFolders();
