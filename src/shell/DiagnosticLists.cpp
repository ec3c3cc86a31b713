/*
 * Maps a diagnostic list's name, compared without regard to case, to its current items. The items
 * are read live from the private-message registry or from the public chat's flood counter.
 */
#include "DiagnosticLists.h"

#include "MXSession.h"
#include "chat/PublicChat.h"
#include "private/PrivateMessages.h"

namespace mx {

QStringList DiagnosticListItems(MXSession& session, const QString& name) {
    const PrivateRegistry& registry = session.privateMessages().registry();
    if (name.compare(u"lstPriv", Qt::CaseInsensitive) == 0)
        return registry.lstPriv();
    // Gives one index per registered window, e.g. a count of 3 gives "0", "1", "2".
    if (name.compare(u"lstPriv2", Qt::CaseInsensitive) == 0) {
        QStringList numbers;
        for (int i = 0; i < registry.count(); ++i)
            numbers.append(QString::number(i));
        return numbers;
    }
    if (name.compare(u"lstAntiFlooder", Qt::CaseInsensitive) == 0)
        return session.publicChat().flood().keys();
    if (name.compare(u"lstAntiFlooder2", Qt::CaseInsensitive) == 0)
        return session.publicChat().flood().counters();
    return {};
}

} // namespace mx
