/*
 * Defines every setting users may change as one table of rules, each pairing a stored value name
 * with its kind, bounds or choice list, a reader of the in-memory field and a writer of field and
 * store. The helper lambdas in all() append rules, so the order of the calls there is the order in
 * which applying stores values. find, parse and toText serve typed commands. draftOf copies the
 * current values into a draft. write stores one value and announces it only when the read-back
 * value differs. writePrivSounds replaces the per-person sounds as a whole.
 */
#include "SettingsCatalog.h"

#include "Autostart.h"
#include "LanguageTable.h"
#include "Settings.h"

namespace mx {

// A rule with a choices function lists what the running program offers; otherwise its fixed
// entries apply, and for non-choice rules both are empty.
QStringList SettingRule::choiceList(const SettingChoices& lists) const {
    return choices ? choices(lists) : fixedChoices;
}

const QList<SettingRule>& SettingsCatalog::all() {
    // Built once, on first use, and kept for the program's life, so the pointers find() returns
    // stay valid.
    static const QList<SettingRule> table = [] {
        QList<SettingRule> t;
        // A value of a plain field; booleans go to the store as 1 or 0.
        const auto flag = [&t](const QString& name, bool Settings::*field) {
            t.append({name,
                      SettingKind::Boolean,
                      0,
                      1,
                      {},
                      {},
                      [field](const Settings& s) { return QVariant(s.*field); },
                      [name, field](Settings& s, const QVariant& v) {
                          s.*field = v.toBool();
                          s.m_store->setValue(name, v.toBool() ? 1 : 0);
                      }});
        };
        // minimum and maximum become the inclusive range parse() checks for typed values.
        const auto number = [&t](const QString& name, int Settings::*field, int minimum,
                                 int maximum) {
            t.append({name,
                      SettingKind::Integer,
                      minimum,
                      maximum,
                      {},
                      {},
                      [field](const Settings& s) { return QVariant(s.*field); },
                      [name, field](Settings& s, const QVariant& v) {
                          s.*field = v.toInt();
                          s.m_store->setValue(name, v.toInt());
                      }});
        };
        // maxLength 0 means no length limit, as parse() only checks a positive maximum.
        const auto text = [&t](const QString& name, QString Settings::*field, SettingKind kind,
                               int maxLength = 0) {
            t.append({name,
                      kind,
                      0,
                      maxLength,
                      {},
                      {},
                      [field](const Settings& s) { return QVariant(s.*field); },
                      [name, field](Settings& s, const QVariant& v) {
                          s.*field = v.toString();
                          s.m_store->setValue(name, v.toString());
                      }});
        };
        // A text rule whose list is attached afterwards; its maximum stays 0.
        const auto choice = [&t, &text](const QString& name, QString Settings::*field,
                                        std::function<QStringList(const SettingChoices&)> list) {
            text(name, field, SettingKind::Choice);
            t.last().choices = std::move(list);
        };
        // An element of one of the per-event or shortcut arrays.
        const auto element = [&t](const QString& name, SettingKind kind, int maxLength,
                                  auto&& slot) {
            // The slot returns a reference into an array of Settings, so one lambda serves both
            // reading and writing. The reader casts away const only to call it.
            t.append(
                {name,
                 kind,
                 0,
                 maxLength,
                 {},
                 {},
                 [slot](const Settings& s) { return QVariant(slot(const_cast<Settings&>(s))); },
                 [name, slot, kind](Settings& s, const QVariant& v) {
                     using Slot = std::decay_t<decltype(slot(s))>;
                     // Slot is QString or bool, from the slot's return type, so the variant is
                     // converted to the array's element type.
                     slot(s) = v.value<Slot>();
                     if (kind == SettingKind::Boolean)
                         s.m_store->setValue(name, v.toBool() ? 1 : 0);
                     else
                         s.m_store->setValue(name, v);
                 }});
        };

        text(QStringLiteral("Nick"), &Settings::m_nick, SettingKind::Text, Settings::MaxNickLength);
        number(QStringLiteral("ColorR"), &Settings::m_colorR, 0, 255);
        number(QStringLiteral("ColorG"), &Settings::m_colorG, 0, 255);
        number(QStringLiteral("ColorB"), &Settings::m_colorB, 0, 255);
        flag(QStringLiteral("DontAskQuitQuestion"), &Settings::m_dontAskQuitQuestion);
        choice(QStringLiteral("Language"), &Settings::m_language,
               [](const SettingChoices& c) { return c.languages ? c.languages() : QStringList(); });
        const QString gender = QStringLiteral("Gender");
        // Stored as the chosen word, while memory keeps only a flag. Any value other than "Male"
        // reads back as female.
        t.append({gender,
                  SettingKind::Choice,
                  0,
                  0,
                  {QStringLiteral("Male"), QStringLiteral("Female")},
                  {},
                  [](const Settings& s) {
                      return QVariant(s.m_isMale ? QStringLiteral("Male")
                                                 : QStringLiteral("Female"));
                  },
                  [gender](Settings& s, const QVariant& v) {
                      s.m_isMale = v.toString() == u"Male";
                      s.m_store->setValue(gender, v.toString());
                  }});
        flag(QStringLiteral("AlwaysPlayPrivSound"), &Settings::m_alwaysPlayPrivSound);
        flag(QStringLiteral("AlwaysPlaySound"), &Settings::m_alwaysPlaySound);
        flag(QStringLiteral("RememberLastDir"), &Settings::m_rememberLastDir);
        flag(QStringLiteral("SealFiles"), &Settings::m_sealFiles);
        flag(QStringLiteral("LogMessages"), &Settings::m_logMessages);
        flag(QStringLiteral("LogPrivMessages"), &Settings::m_logPrivMessages);
        flag(QStringLiteral("ShowTopicAtStart"), &Settings::m_showTopicAtStart);
        flag(QStringLiteral("ShowTimeInChatWindow"), &Settings::m_showTimeInChatWindow);
        flag(QStringLiteral("HigherPriority"), &Settings::m_higherPriority);
        text(QStringLiteral("DefaultDir"), &Settings::m_defaultDir, SettingKind::Text);
        // The names run Shortcut1 to Shortcut9 and then Shortcut0. For example, i = 9 gives (9 +
        // 1) % 10 = 0, which matches the order of the digit keys.
        for (int i = 0; i < 10; ++i)
            element(QStringLiteral("Shortcut") + QString::number((i + 1) % 10), SettingKind::Text,
                    Settings::MaxShortcutLength,
                    [i](Settings& s) -> QString& { return s.m_shortcutTexts[i]; });
        number(QStringLiteral("Size"), &Settings::m_publicSize, 100, 160);
        number(QStringLiteral("PrivSize"), &Settings::m_privSize, 100, 160);
        number(QStringLiteral("TimeoutTime"), &Settings::m_timeoutTime, Settings::MinTimeoutTime,
               Settings::MaxTimeoutTime);
        choice(QStringLiteral("IPAddress"), &Settings::m_ipAddress,
               [](const SettingChoices& c) { return c.addresses ? c.addresses() : QStringList(); });
        text(QStringLiteral("TimeFormat"), &Settings::m_timeFormat, SettingKind::Text);
        flag(QStringLiteral("AwayOnStart"), &Settings::m_awayOnStart);
        text(QStringLiteral("StartAwayText"), &Settings::m_startAwayText, SettingKind::Text);
        number(QStringLiteral("AutoAwayTime"), &Settings::m_autoAwayTime, 0,
               Settings::MaxAutoAwayTime);
        text(QStringLiteral("AutoAwayText"), &Settings::m_autoAwayText, SettingKind::Text);
        number(QStringLiteral("PublicFontSize"), &Settings::m_publicFontSize, 8, 48);
        number(QStringLiteral("PrivFontSize"), &Settings::m_privFontSize, 8, 48);
        text(QStringLiteral("Font_Public"), &Settings::m_publicFontName, SettingKind::Font);
        text(QStringLiteral("Font_Priv"), &Settings::m_privFontName, SettingKind::Font);
        flag(QStringLiteral("SaveWindowPos"), &Settings::m_saveWindowPos);
        for (int i = 0; i < SoundEventCount; ++i) {
            const QString event = Settings::soundEventName(TSoundEvent(i));
            element(QStringLiteral("SoundPath_") + event, SettingKind::Text, 0,
                    [i](Settings& s) -> QString& { return s.m_soundPaths[i]; });
            // The element's default writer is replaced. Memory keeps the path as given, while the
            // store gets the form storedSoundPath() makes of it.
            const QString name = t.last().name;
            t.last().write = [name, i](Settings& s, const QVariant& v) {
                s.m_soundPaths[i] = v.toString();
                s.m_store->setValue(name, s.storedSoundPath(v.toString()));
            };
            element(QStringLiteral("UseSound_") + event, SettingKind::Boolean, 0,
                    [i](Settings& s) -> bool& { return s.m_useSound[i]; });
        }
        for (int i = 0; i < SoundEventCount; ++i)
            element(QStringLiteral("GreyIcon_") + Settings::soundEventName(TSoundEvent(i)),
                    SettingKind::Boolean, 0, [i](Settings& s) -> bool& { return s.m_greyIcon[i]; });
        // Only the events from Join to NickChange have a show setting.
        for (int i = int(TSoundEvent::Join); i <= int(TSoundEvent::NickChange); ++i)
            element(QStringLiteral("ShowEvent_") + Settings::soundEventName(TSoundEvent(i)),
                    SettingKind::Boolean, 0,
                    [i](Settings& s) -> bool& { return s.m_showEvent[i]; });

        // Ours, and the ones their own buttons or dialogs also write.
        const QString codePage = QStringLiteral("CodePage");
        // The common code pages are listed, but parse() also accepts any name WireText::fromName
        // knows, through the last field.
        t.append({codePage,
                  SettingKind::Choice,
                  0,
                  0,
                  WireText::commonCodePages(),
                  {},
                  [](const Settings& s) { return QVariant(s.m_codePage); },
                  [codePage](Settings& s, const QVariant& v) {
                      // A name fromName does not know leaves the code page as it was. The same
                      // value is then stored again, and write() sends no change signal.
                      s.m_codePage = WireText::fromName(v.toString()).value_or(s.m_codePage);
                      s.m_store->setValue(codePage, s.m_codePage);
                  },
                  &WireText::fromName});
        choice(QStringLiteral("Skin"), &Settings::m_skinName,
               [](const SettingChoices& c) { return c.skins ? c.skins() : QStringList(); });
        // Server mode; applying switches the mode at once.
        flag(QStringLiteral("LAN"), &Settings::m_lanMode);
        text(QStringLiteral("ServerAddress"), &Settings::m_serverAddress, SettingKind::Text, 255);
        number(QStringLiteral("ServerPort"), &Settings::m_serverPort, 1, 65535);
        text(QStringLiteral("LoginName"), &Settings::m_loginName, SettingKind::Text, 64);
        flag(QStringLiteral("ServerTLS"), &Settings::m_serverTls);
        flag(QStringLiteral("ShowPriv"), &Settings::m_showPriv);
        flag(QStringLiteral("Mute"), &Settings::m_mute);
        flag(QStringLiteral("DesktopNotifications"), &Settings::m_desktopNotifications);
        number(QStringLiteral("PaneHistoryLines"), &Settings::m_paneHistoryLines, 0,
               Settings::MaxPaneHistoryLines);
        number(QStringLiteral("HistoryDays"), &Settings::m_historyDays, 0,
               Settings::MaxHistoryDays);
        number(QStringLiteral("PendingDays"), &Settings::m_pendingDays, 1,
               Settings::MaxPendingDays);
        // Last, as the autostart entry is the last thing applying writes.
        t.append({QStringLiteral("LoadAtStartup"),
                  SettingKind::Boolean,
                  0,
                  1,
                  {},
                  {},
                  [](const Settings& s) { return QVariant(s.m_loadAtStartup); },
                  [](Settings& s, const QVariant& v) {
                      // Nothing goes to the store here. The autostart entry is created or removed,
                      // and memory then holds whether it exists. A failed change therefore reads
                      // back as the old value.
                      const Autostart autostart(s.m_autostartFolder, s.m_programFilePath);
                      autostart.setEnabled(v.toBool());
                      s.m_loadAtStartup = autostart.exists();
                  }});
        return t;
    }();
    return table;
}

// This is a linear search that compares without regard to case, and the first rule with that name
// wins.
const SettingRule* SettingsCatalog::find(const QString& name) {
    for (const SettingRule& rule : all())
        if (rule.name.compare(name, Qt::CaseInsensitive) == 0)
            return &rule;
    return nullptr;
}

SettingsDraft SettingsCatalog::draftOf(const Settings& settings) {
    SettingsDraft draft;
    // Each value is read through its rule, so the draft's keys are exactly the catalog's names.
    for (const SettingRule& rule : all())
        draft.values.insert(rule.name, rule.read(settings));
    const TAdvancedArray& rows = settings.m_privSounds;
    // Column 0 of each row is the address, and column 1 is the file.
    for (int row = 0; row < rows.RowCount(); ++row)
        draft.privSounds.append({rows.GetCell(row, 0), rows.GetCell(row, 1)});
    return draft;
}

QString SettingsCatalog::toText(const SettingRule& rule, const QVariant& value) {
    // Typed commands show booleans as 1 or 0. Everything else uses QVariant's own text conversion.
    if (rule.kind == SettingKind::Boolean)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

std::optional<QVariant> SettingsCatalog::parse(const SettingRule& rule, const QString& text,
                                               const SettingChoices& lists,
                                               const LanguageTable& language, QString* error) {
    // Booleans, numbers, choices and fonts compare the trimmed word. Text keeps what was typed,
    // including spaces, and its length counts them.
    const QString word = text.trimmed();
    switch (rule.kind) {
    case SettingKind::Boolean:
        // The accepted words are 1, on, true and yes, or 0, off, false and no, in any case.
        // Anything else is an error.
        for (const char* yes : {"1", "on", "true", "yes"})
            if (word.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
                return QVariant(true);
        for (const char* no : {"0", "off", "false", "no"})
            if (word.compare(QLatin1String(no), Qt::CaseInsensitive) == 0)
                return QVariant(false);
        *error = language.LngToStr1(505, 0, rule.name);
        return std::nullopt;
    case SettingKind::Integer: {
        bool ok = false;
        const int value = word.toInt(&ok);
        // The range is inclusive. For ColorR, "255" is accepted, while "256" or "12a" gives the
        // range error naming 0 and 255.
        if (ok && value >= rule.minimum && value <= rule.maximum)
            return QVariant(value);
        *error = language.LngToStr3(503, 0, rule.name, QString::number(rule.minimum),
                                    QString::number(rule.maximum));
        return std::nullopt;
    }
    case SettingKind::Text:
        if (rule.maximum > 0 && text.size() > rule.maximum) {
            *error = language.LngToStr2(506, 0, rule.name, QString::number(rule.maximum));
            return std::nullopt;
        }
        return QVariant(text);
    case SettingKind::Choice: {
        const QStringList entries = rule.choiceList(lists);
        // The value returned is the list's own spelling. For example, "male" becomes "Male" for
        // Gender.
        for (const QString& entry : entries)
            if (entry.compare(word, Qt::CaseInsensitive) == 0)
                return QVariant(entry);
        // This fallback runs only after no listed entry matched. It returns the name in the form
        // that otherChoice gives.
        if (rule.otherChoice)
            if (const std::optional<QString> other = rule.otherChoice(word))
                return QVariant(*other);
        *error = entries.isEmpty()
                     ? language.LngToStr1(508, 0, rule.name)
                     : language.LngToStr2(504, 0, rule.name, entries.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    case SettingKind::Font:
        // An empty name is refused. Without a font checker, any other name passes.
        if (!word.isEmpty() && (!lists.fontInstalled || lists.fontInstalled(word)))
            return QVariant(word);
        *error = language.LngToStr1(507, 0, word);
        return std::nullopt;
    }
    // This is reached only for a kind value outside the enum's cases.
    return std::nullopt;
}

void SettingsCatalog::write(Settings& settings, const SettingRule& rule, const QVariant& value) {
    // The comparison uses values read back through the rule, not the value given. Writes that are
    // refused or adjusted, such as an unknown code page or a failed autostart change, send no
    // signal when nothing changed.
    const QVariant before = rule.read(settings);
    rule.write(settings, value);
    if (rule.read(settings) != before)
        Q_EMIT settings.changed(rule.name);
}

void SettingsCatalog::writePrivSounds(Settings& settings,
                                      const QList<std::pair<QString, QString>>& rows) {
    const QString group = QStringLiteral("Sounds");
    // The whole group is removed first, so an address missing from the rows loses its stored
    // sound.
    settings.m_store->remove(group);
    settings.m_privSounds.Clear();
    for (const auto& [address, file] : rows) {
        const int row = settings.m_privSounds.AddRow();
        settings.m_privSounds.SetCell(row, 0, address);
        settings.m_privSounds.SetCell(row, 1, file);
        // A value needs a name: a row without an address stays in memory only.
        if (!address.isEmpty())
            settings.m_store->setValue(group + u'/' + Settings::encodeValueName(address), file);
    }
    // Sent once for the group, even when the rows equal the old ones.
    Q_EMIT settings.changed(group);
}

} // namespace mx
