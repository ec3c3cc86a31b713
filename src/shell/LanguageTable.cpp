#include "LanguageTable.h"
