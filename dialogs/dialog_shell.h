// The empty shell every dialog form starts from.
#pragma once

class QDialog;
class QFont;

// A dialog owned by the main window, titled in UTF-8.
QDialog* MakeDialog(const char* titleUtf8);
// The fixed-pitch face of the memos and grids.
QFont FixedPitchFont();
