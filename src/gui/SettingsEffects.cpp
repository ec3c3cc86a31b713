/*
 * Applies changed settings to the main window, the private windows and the sounds. The constructor
 * routes each Settings change to settingChanged, which picks an action by the setting's name.
 * Fonts are applied again whenever a private window is created.
 */
#include "SettingsEffects.h"

#include "ChatPane.h"
#include "PrivateWindows.h"
#include "SoundPlayer.h"
#include "TMXMainForm.h"
#include "TPriv.h"
#include "shell/MXSession.h"

#include <QLineEdit>
#include <QTableView>

namespace mx {

SettingsEffects::SettingsEffects(MXSession& session, TMXMainForm& form, SoundPlayer& sounds)
    : QObject(&form), m_session(session), m_form(form), m_sounds(sounds) {
    connect(&session.settings(), &Settings::changed, this, &SettingsEffects::settingChanged);
    // A private window is made when it is first shown.
    connect(&form.privates(), &PrivateWindows::windowCreated, this, &SettingsEffects::applyFonts);
}

void SettingsEffects::applyFonts() {
    const Settings& settings = m_session.settings();
    QFont publicFont(settings.PublicFontName());
    // The point size is kept at least 1, since zero or negative sizes are not valid point sizes.
    publicFont.setPointSize(qMax(1, settings.PublicFontSize()));
    m_form.publicPane().setFont(publicFont);
    m_form.inputLine().setFont(publicFont);
    m_form.userList().setFont(publicFont);
    QFont privFont(settings.PrivFontName());
    privFont.setPointSize(qMax(1, settings.PrivFontSize()));
    // Every private window gets the same font, including one just created that led to this call.
    for (TPriv* window : m_form.privateWindows()) {
        window->pane().setFont(privFont);
        window->input().setFont(privFont);
    }
}

void SettingsEffects::settingChanged(const QString& name) {
    const Settings& settings = m_session.settings();
    if (name == u"Size") {
        m_form.SizePublic(settings.PublicSize());
    } else if (name == u"PrivSize") {
        m_form.SizePriv(settings.PrivSize());
    } else if (name.startsWith(u"Font_") || name.endsWith(u"FontSize")) {
        applyFonts();
    } else if (name == u"Skin") {
        changeSkin();
    } else if (name == u"Mute" || name == u"ShowPriv") {
        m_form.RefreshPublic();
    } else if (name.startsWith(u"UseSound_")) {
        // name.mid(9) drops the nine-character prefix UseSound_. A sound just switched off has its
        // buffer cleared, while one switched on is left as it is.
        for (int i = 0; i < SoundEventCount; ++i) {
            const TSoundEvent event = TSoundEvent(i);
            if (name.mid(9) == Settings::soundEventName(event) && !settings.UseSound(event))
                m_sounds.clearBuffer(event);
        }
    }
}

void SettingsEffects::changeSkin() {
    // The skin chooser loads its skin before it stores the name.
    const QString name = m_session.settings().SkinName();
    // Nothing happens when the form already shows the stored skin. A failed load shows an error
    // and leaves the form's skin as it was.
    if (m_form.skinName() != name && !m_form.ChangeSkin(name))
        m_session.frontEnd().showError(m_session.language().LngToStr0(114, 0));
}

} // namespace mx
