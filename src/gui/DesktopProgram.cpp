#include "DesktopProgram.h"

#include "GuiFrontEnd.h"
#include "SettingsEffects.h"
#include "TMXMainForm.h"
#include "protocol/UdpTransport.h"
#include "server/KeyringPassword.h"
#include "server/ServerConnection.h"
#include "shell/MXSession.h"
#include "shell/ProgramLaunch.h"
#include "shell/SignalWatcher.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

namespace mx {

DesktopProgram::DesktopProgram(ProgramOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {}

DesktopProgram::~DesktopProgram() {
    // The window refers to the session; it goes first.
    m_form.reset();
}

void installQtTranslation(const MXSession& session, QObject* owner) {
    // The language file names Qt's own language code ("pl"), so Qt's dialogs speak it too.
    const QString code = session.language().LngToStr0(710, 0).trimmed();
    if (code.isEmpty())
        return;
    auto* translator = new QTranslator(owner);
    if (translator->load(QStringLiteral("qtbase_") + code,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

std::optional<int> DesktopProgram::start() {
    ProgramLaunch launch = ProgramLaunch::prepare(m_options);
    if (!launch.mayRun)
        return 0; // the running copy comes to the front instead
    m_settings = std::move(launch.settings);
    m_instance = std::move(launch.instance);
    m_frontEnd = std::make_unique<GuiFrontEnd>();
    connect(m_instance.get(), &SingleInstance::bringToFrontRequested, m_frontEnd.get(),
            [this] { m_frontEnd->bringToFront(); });

    launch.environment.fontInstalled = [](const QString& family) {
        return QFontDatabase::hasFamily(family);
    };
    m_udp = std::make_unique<UdpTransport>();
    m_session = std::make_unique<MXSession>(m_clock, *m_udp, *m_settings, *m_frontEnd, launch.paths,
                                            launch.environment);
    // The window exists before start-up, which already writes its first lines into the pane.
    m_form = std::make_unique<TMXMainForm>(*m_session, *m_frontEnd);
    m_frontEnd->setMainForm(m_form.get());
    m_session->FormCreate();
    installQtTranslation(*m_session, this);
    // Then the skin (its errors are reported with the rest) and the tray, as the last steps of
    // start-up: both need the settings and the language just loaded.
    m_form->loadStartSkin(m_session->StartupErrors);
    (new SettingsEffects(*m_session, *m_form, m_frontEnd->sounds()))->applyFonts();
    m_frontEnd->attach(*m_session);
    // In LAN mode too: the options dialog switches to server mode at once.
    m_session->server().setPasswordSource(
        std::make_unique<KeyringPassword>(KeyringPassword::keyOf(m_session->server())));
    m_session->FirstProcedure();
    if (m_session->closed())
        return 1;
    // Logging out or a kill closes in order: the others see the leave line, the log is closed.
    m_signals = std::make_unique<SignalWatcher>();
    connect(m_signals.get(), &SignalWatcher::terminateRequested, this, [this] {
        if (!m_session->closed())
            m_session->FormClose(m_form->pos());
    });
    // "-tray" starts in the tray when there is one to start in.
    if (!(m_session->hasSwitch(QStringLiteral("-tray")) && m_frontEnd->tray()))
        m_form->show();
    return std::nullopt;
}

void DesktopProgram::exception(const QString& message) {
    if (m_session)
        m_session->ApplicationException(message);
}

} // namespace mx
