#pragma once

// One copy of the core with the real desktop front end and main window, on the in-memory LAN
// with a stepped clock. Its settings live in a temporary folder; the language files and skins
// are the repository's.
#include "common/ManualClock.h"
#include "gui/GuiFrontEnd.h"
#include "gui/TMXMainForm.h"
#include "private/PrivateMessages.h"
#include "protocol/MemoryNetwork.h"
#include "shell/MXSession.h"
#include "shell/Settings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace mx::test {

struct DesktopCopy {
    struct Options {
        bool withTray = false;
        QString language = QStringLiteral("English");
    };

    explicit DesktopCopy(bool withTray) : DesktopCopy(Options{withTray}) {}
    explicit DesktopCopy(const Options& options) {
        const QString settingsFile = home.filePath(QStringLiteral("settings.ini"));
        {
            QSettings store(settingsFile, QSettings::IniFormat);
            store.setValue(QStringLiteral("Nick"), QStringLiteral("me"));
            store.setValue(QStringLiteral("IPAddress"), QStringLiteral("10.0.0.1"));
            store.setValue(QStringLiteral("Language"), options.language);
        }
        settings = std::make_unique<Settings>(Settings::openStore(settingsFile));
        SettingsEnvironment environment;
        environment.programDir = QStringLiteral(MX_SOURCE_DATA_DIR);
        environment.programFilePath = environment.programDir + QStringLiteral("/murmurax");
        environment.computerName = QStringLiteral("testbox");
        environment.userName = QStringLiteral("me");
        environment.localIPv4Addresses = {QStringLiteral("10.0.0.1")};
        environment.autostartFolder = home.filePath(QStringLiteral("autostart"));
        session = std::make_unique<MXSession>(
            clock, transport, *settings, frontEnd,
            SessionPaths{environment.programDir, home.path(), QString(),
                         home.filePath(QStringLiteral("history.sqlite"))},
            environment);
        // The program's order: the window exists before start-up reads settings and language.
        form = std::make_unique<TMXMainForm>(*session, frontEnd);
        frontEnd.setMainForm(form.get());
        session->FormCreate();
        frontEnd.attach(*session, options.withTray);
        session->FirstProcedure();
        clock.advance(100);
    }
    ~DesktopCopy() {
        form.reset();
        session.reset();
    }

    bool showActive() {
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }
    PrivateRegistry& registry() { return session->privateMessages().registry(); }
    // The window of the conversation with nick at ip, created (hidden) when missing.
    TPriv* privateWindow(const QString& nick, const QString& ip) {
        return form->privateWindowAt(registry().FindOrCreatePriv(nick, ip));
    }

    QTemporaryDir home;
    ManualClock clock;
    MemoryNetwork network;
    MemoryTransport transport{network, QStringLiteral("10.0.0.1")};
    std::unique_ptr<Settings> settings;
    GuiFrontEnd frontEnd;
    std::unique_ptr<MXSession> session;
    std::unique_ptr<TMXMainForm> form;
};

} // namespace mx::test
