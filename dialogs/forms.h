// The eight dialog forms, created after the main form in their fixed order and
// kept (hidden) for the program's life. Qt stays behind these plain classes.
// Only the option form, whose timer runs from the start, is made at start; the
// others are made together when one of them is first wanted: most sessions
// open none, and making them is a good part of a start.
#pragma once

#include "dialogs/com_form.h"
#include "dialogs/debug_form.h"
#include "dialogs/drv_form.h"
#include "dialogs/flag_form.h"
#include "dialogs/help_form.h"
#include "dialogs/jump_form.h"
#include "dialogs/name_form.h"
#include "dialogs/option_form.h"

// Creates the option form (the main form exists already) and answers the
// engine's requests for the forms (settings/host.h) until DestroyDialogForms.
void CreateDialogForms();
// Makes the seven other forms, those not made yet, in their order.
void EnsureDialogForms();
void DestroyDialogForms();
