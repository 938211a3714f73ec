// The registration lists of the Windows plug-in (plugin/registration_table.inc, generated with the
// handlers that this tree builds): every other function is registered with its pending body, which
// records "Feature is not implemented yet.".
#include "core/error_record.h"
#include "core/handlers.h"
#include "plugin/function_lists.h"
