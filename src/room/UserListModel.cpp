#include "UserListModel.h"
