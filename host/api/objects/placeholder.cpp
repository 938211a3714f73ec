#include "hostapi/fm_api.h"
