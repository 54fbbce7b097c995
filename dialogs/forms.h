// The eight dialog forms, created after the main form in their fixed order and
// kept (hidden) for the program's life. Qt stays behind these plain classes.
#pragma once

#include "dialogs/com_form.h"
#include "dialogs/debug_form.h"
#include "dialogs/drv_form.h"
#include "dialogs/flag_form.h"
#include "dialogs/help_form.h"
#include "dialogs/jump_form.h"
#include "dialogs/name_form.h"
#include "dialogs/option_form.h"

// Creates the eight forms in order (the main form exists already) and answers
// the engine's requests for them (settings/host.h) until DestroyDialogForms.
void CreateDialogForms();
void DestroyDialogForms();
