#pragma once

#include <QObject>

namespace mx {

class MXSession;
class SoundPlayer;
class TMXMainForm;

// Shows changed settings in the desktop windows: window sizes, chat fonts, the skin, the buttons
// that show a setting, and the sound buffers of events switched off.
class SettingsEffects : public QObject {
    Q_OBJECT
public:
    SettingsEffects(MXSession& session, TMXMainForm& form, SoundPlayer& sounds);

    // The chat view, input line and user list get the public font, private windows the other.
    void applyFonts();

private:
    void settingChanged(const QString& name);
    void changeSkin();

    MXSession& m_session;
    TMXMainForm& m_form;
    SoundPlayer& m_sounds;
};

} // namespace mx
