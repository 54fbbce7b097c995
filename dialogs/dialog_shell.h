// The empty shell every dialog form starts from.
#pragma once

class QDialog;

// A dialog owned by the main window, titled in UTF-8.
QDialog* MakeDialog(const char* titleUtf8);
