// Qt's standard dialogs (the font and file choosers), in Japanese as the rest
// of the interface is. Qt's own widget dialogs are shown, never the desktop's:
// those speak the desktop's language, and a session's end (SIGTERM) could not
// close them. Qt's translations are loaded as the first of them opens.
#pragma once

class QFont;
class QString;
class QWidget;

// The font dialog over `parent`, scalable fonts only, with `font`'s family,
// bold and italic selected (as far as the face has such styles); true and
// `font` set to the choice at OK.
bool ChooseFontDialog(QWidget* parent, QFont* font);

// The dialog that picks an existing file to open, starting at `start` (a folder
// or a file); the chosen path, or empty when cancelled.
QString ChooseFileToOpen(QWidget* parent, const QString& start, const QString& filter);

// Loads Qt's Japanese translations once; false when they are not installed
// (the dialogs then speak English).
bool UseQtTranslations();
