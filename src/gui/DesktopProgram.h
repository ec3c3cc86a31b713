#pragma once

#include "common/Clock.h"
#include "shell/ProgramOptions.h"

#include <QObject>
#include <memory>

namespace mx {

class GuiFrontEnd;
class MXSession;
class Settings;
class SignalWatcher;
class SingleInstance;
class TMXMainForm;
class UdpTransport;

// Qt's own translation (qtbase_XX.qm) of the session's language, when installed; owned by owner.
void installQtTranslation(const MXSession& session, QObject* owner);

// The desktop program: the core on a real network behind the main window.
class DesktopProgram : public QObject {
    Q_OBJECT
public:
    explicit DesktopProgram(ProgramOptions options, QObject* parent = nullptr);
    ~DesktopProgram() override;

    // Starts the copy; returns an exit code when it must not run, nothing when it runs.
    std::optional<int> start();
    // An exception that reached the event loop.
    void exception(const QString& message);

private:
    ProgramOptions m_options;
    SystemClock m_clock;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<UdpTransport> m_udp;
    std::unique_ptr<GuiFrontEnd> m_frontEnd;
    std::unique_ptr<MXSession> m_session;
    std::unique_ptr<TMXMainForm> m_form;
    std::unique_ptr<SignalWatcher> m_signals;
};

} // namespace mx
