#include "UserIcons.h"
