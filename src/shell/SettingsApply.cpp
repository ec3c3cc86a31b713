/*
 * Turns a draft of option values, from the options dialog or from one name and value given by
 * text, into stored settings and the side effects they need. `set` and `get` work on one name at a
 * time; names beginning with "Sounds/" address the private sound table rather than a catalog rule.
 * `apply` runs in a fixed order. First the nick change, which can refuse and stop everything, then
 * the code page following the language, then the sound reload marks, then each catalog rule in
 * catalog order, and last the store sync and the mode switch.
 */
#include "SettingsApply.h"

#include "MXSession.h"
#include "ProcessPriority.h"
#include "status/NickChange.h"

#include <QDir>
#include <QFile>

namespace mx {

// The lists are lambdas, so the folders are scanned only when a caller asks for them; the
// addresses are copied now.
SettingChoices SettingsApply::choices() const {
    SettingChoices lists;
    const QString lngsDir = m_session.paths().lngsDir();
    lists.languages = [lngsDir] {
        QStringList names;
        const QFileInfoList entries =
            QDir(lngsDir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& entry : entries)
            if (entry.fileName().endsWith(QStringLiteral(".lng"), Qt::CaseInsensitive))
                names.append(entry.fileName().chopped(4));
        return names;
    };
    const QString skinsDir = m_session.paths().skinsDir();
    lists.skins = [skinsDir] {
        return QDir(skinsDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    };
    const QStringList addresses = m_session.environment().localIPv4Addresses;
    lists.addresses = [addresses] { return addresses; };
    lists.fontInstalled = m_session.environment().fontInstalled;
    return lists;
}

// The code page follows a new language only when the draft still holds the old page and that page
// was the old language's default. A page the user chose by hand, or changed in this same draft, is
// kept.
void SettingsApply::followLanguage(SettingsDraft& draft, const QString& oldLanguage,
                                   const QString& oldCodePage) {
    const QString language = draft.value(QStringLiteral("Language")).toString();
    const QString codePage = QStringLiteral("CodePage");
    if (language.isEmpty() || language == oldLanguage ||
        draft.value(codePage).toString() != oldCodePage ||
        oldCodePage != WireText::defaultFor(oldLanguage))
        return;
    draft.values.insert(codePage, WireText::defaultFor(language));
}

QString SettingsApply::apply(SettingsDraft draft) {
    Settings& settings = m_session.settings();
    const LanguageTable& language = m_session.language();

    const QString nick = draft.value(QStringLiteral("Nick")).toString();
    // On a refusal nothing else in the draft is written.
    if (nick != settings.Nick()) {
        // 4 (the same nick) is no refusal; every other result but 0 is.
        const int refused = ChangeNick(m_session, nick);
        if (refused != 0 && refused != 4)
            return ChangeNickMessage(m_session, refused, nick);
    }
    followLanguage(draft, settings.Language(), settings.CodePage());
    // With no language to choose from, "Language" is not written.
    if (draft.value(QStringLiteral("Language")).toString().isEmpty())
        draft.values.remove(QStringLiteral("Language"));

    // A sound switched on, or given another file, is read again at its next use; one switched
    // off gives its buffer back when the front end hears of the change.
    for (int i = 0; i < SoundEventCount; ++i) {
        const TSoundEvent event = TSoundEvent(i);
        const QString name = Settings::soundEventName(event);
        const bool use = draft.value(QStringLiteral("UseSound_") + name).toBool();
        const QString path = draft.value(QStringLiteral("SoundPath_") + name).toString();
        // Only switching on or changing the file marks a reload. A sound that stays off is never
        // marked.
        if (use && (!settings.UseSound(event) || path != settings.SoundPaths(event)))
            settings.setSoundReload(event, true);
    }

    for (const SettingRule& rule : SettingsCatalog::all()) {
        // The private sound table is written when the loop reaches the "LoadAtStartup" rule, just
        // before it, whether or not the draft holds that value.
        if (rule.name == u"LoadAtStartup")
            SettingsCatalog::writePrivSounds(settings, draft.privSounds);
        // The nick was already handled by `ChangeNick` above.
        if (rule.name == u"Nick" || !draft.values.contains(rule.name))
            continue;
        const QVariant value = draft.value(rule.name);
        // These two checks compare against the old field, so they must run before the write. The
        // `TimeoutTime` and `IPAddress` steps read the new field, so they run after it.
        if (rule.name == u"LogMessages" && value.toBool() && !settings.LogMessages())
            createTodaysLog();
        if (rule.name == u"HigherPriority" && value.toBool() != settings.HigherPriority())
            changePriority(value.toBool());
        SettingsCatalog::write(settings, rule, value);
        if (rule.name == u"TimeoutTime")
            restartKeepAlive();
        if (rule.name == u"IPAddress")
            m_session.sender().setLocalAddress(settings.IPAddress());
    }

    // The mode switch below still happens when the sync failed; only the message reports the
    // failure.
    settings.store().sync();
    const bool saved = settings.store().status() == QSettings::NoError;
    // The mode changes at once, after the server's address and login are in place.
    if (settings.LanMode() != m_session.LanMode())
        m_session.switchLanMode(settings.LanMode());
    if (!saved)
        return language.LngToStr1(509, 0, QDir::toNativeSeparators(settings.store().fileName()));
    return {};
}

// Needs a non-empty rest after a case-insensitive "Sounds/". "sounds/x" gives "x", while "Sounds/"
// alone falls through to the catalog lookup.
std::optional<QString> SettingsApply::privSoundAddress(const QString& name) {
    const QString prefix = QStringLiteral("Sounds/");
    if (name.size() <= prefix.size() || !name.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    return name.mid(prefix.size());
}

QString SettingsApply::set(const QString& name, const QString& valueText) {
    const LanguageTable& language = m_session.language();
    // Any earlier row for the address is removed, and an empty value leaves it removed. The whole
    // draft is then applied, rewriting the other values with their current contents.
    if (const std::optional<QString> address = privSoundAddress(name)) {
        SettingsDraft draft = SettingsCatalog::draftOf(m_session.settings());
        draft.privSounds.removeIf([&](const auto& row) { return row.first == *address; });
        if (!valueText.isEmpty())
            draft.privSounds.append({*address, valueText});
        return apply(std::move(draft));
    }
    const SettingRule* rule = SettingsCatalog::find(name);
    if (!rule)
        return language.LngToStr1(502, 0, name);
    QString error;
    const std::optional<QVariant> value =
        SettingsCatalog::parse(*rule, valueText, choices(), language, &error);
    if (!value)
        return error;
    SettingsDraft draft = SettingsCatalog::draftOf(m_session.settings());
    draft.values.insert(rule->name, *value);
    return apply(std::move(draft));
}

std::optional<QString> SettingsApply::get(const QString& name) const {
    if (const std::optional<QString> address = privSoundAddress(name)) {
        TAdvancedArray& rows = m_session.settings().PrivSounds();
        for (int row = 0; row < rows.RowCount(); ++row)
            if (rows.GetCell(row, 0) == *address)
                return rows.GetCell(row, 1);
        // An address without a row reads as empty text. Only an unknown catalog name gives no
        // value.
        return QString();
    }
    const SettingRule* rule = SettingsCatalog::find(name);
    if (!rule)
        return std::nullopt;
    return SettingsCatalog::toText(*rule, rule->read(m_session.settings()));
}

void SettingsApply::createTodaysLog() {
    // Opened for appending: an existing log keeps its lines.
    const QString logsDir = m_session.paths().logsDir;
    QDir().mkpath(logsDir);
    // The file is named after the session clock's date, for example "2024-05-01.log". Opening it
    // creates it, and it closes when `log` goes out of scope.
    QFile log(logsDir + u'/' + m_session.clock().now().date().toString(u"yyyy-MM-dd") +
              QStringLiteral(".log"));
    if (!log.open(QIODevice::Append))
        m_session.addSystemLine(QStringLiteral("<Cant write to log file>"));
}

void SettingsApply::changePriority(bool higher) {
    if (higher)
        raiseProcessPriority();
    else
        normalProcessPriority();
}

// For example, `TimeoutTime` 30 gives 15000 ms. An interval of 0 stops the timer instead of
// starting it.
void SettingsApply::restartKeepAlive() {
    MxTimer& timer = m_session.Timer1();
    const int interval = m_session.settings().KeepAliveIntervalMs();
    timer.setInterval(interval);
    if (interval > 0)
        timer.start();
    else
        timer.stop();
}

} // namespace mx
