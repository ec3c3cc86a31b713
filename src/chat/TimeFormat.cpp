#include "TimeFormat.h"
