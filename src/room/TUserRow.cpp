/*
 * Only the typed fields are range-checked; Nick and IP are not examined.
 */
#include "TUserRow.h"

namespace mx {

bool TUserRow::isValid() const {
    return IsValidClientType(ClientType) && (Gender == 0 || Gender == 1) &&
           IsValidStatus(UserStatus) && IsValidIcon(ImageIndex);
}

} // namespace mx
