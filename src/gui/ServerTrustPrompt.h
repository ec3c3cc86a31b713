#pragma once

class QWidget;

namespace mx {

class MXSession;

// When the relay shows a changed certificate, a (non-modal) message box says so and offers to
// trust the new one.
void watchServerTrust(MXSession& session, QWidget* parent);

} // namespace mx
