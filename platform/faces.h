// The faces the dialogs name, as Qt fonts. A face name of the settings or the
// forms ("ＭＳ ゴシック") is matched as message text matches it, and Qt is handed
// the installed family found: Qt's own matching of an unknown name depends on
// whatever else the machine has installed.
#pragma once

class QFont;
class QString;

// `face` in UTF-8 text; with `fixedPitch`, a font whose columns line up.
QFont FaceFont(const QString& face, bool fixedPitch = false);
