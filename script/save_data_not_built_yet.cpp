/*
 * Defines the global record with a constructor that sets no fields.
 */
#include "script/save_data.h"

tagSAVE_DATA::tagSAVE_DATA() {}
tagSAVE_DATA SaveData;
