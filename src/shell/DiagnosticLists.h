#pragma once

#include <QStringList>

namespace mx {

class MXSession;

// The hidden diagnostic lists the input line can show ("/lstpriv.visible true" and its kind):
// "lstPriv" the private windows' keys, "lstPriv2" their window numbers, "lstAntiFlooder" the
// public flood counter's keys and "lstAntiFlooder2" its counters. Names are compared without
// regard to case; an unknown name gives an empty list.
QStringList DiagnosticListItems(MXSession& session, const QString& name);

} // namespace mx
