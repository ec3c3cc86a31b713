#pragma once

#include <QHash>
#include <QListWidget>
#include <QObject>
#include <QPointer>

namespace mx {

class MXSession;

// The diagnostic lists of the input line's "/lstpriv.visible true" and its kind, each in a
// small window of its own, kept current every second while it shows.
class DiagnosticWindows : public QObject {
    Q_OBJECT
public:
    DiagnosticWindows(MXSession& session, QWidget* owner);

    void setVisible(const QString& name, bool visible);
    // The window of a list name; nullptr when it was never shown.
    QListWidget* window(const QString& name) const { return m_windows.value(name.toLower()); }

private:
    void refresh(const QString& name);

    MXSession& m_session;
    QWidget* m_owner;
    QHash<QString, QPointer<QListWidget>> m_windows;
};

} // namespace mx
