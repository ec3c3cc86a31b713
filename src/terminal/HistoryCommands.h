#pragma once

#include <QObject>
#include <QString>

namespace mx {

class MXSession;
class TerminalFrontEnd;
struct HistoryFilter;
struct PendingLine;

// The terminal's history and waiting private lines: ".history", ".export", ".pending",
// ".unqueue", and the events of the import and of waiting lines.
class HistoryCommands : public QObject {
    Q_OBJECT
public:
    HistoryCommands(MXSession& session, TerminalFrontEnd& frontEnd, QObject* parent = nullptr);

    // Runs word (with its argument) when it is one of these commands; false otherwise.
    bool handle(const QString& word, const QString& argument);

    static QString help();

    // "TEXT --nick NICK --since YYYY-MM-DD --until YYYY-MM-DD --public": false with *error set
    // for an unknown option or a bad date.
    static bool parseFilter(const QString& argument, HistoryFilter& filter, QString* error);

private:
    void search(const QString& argument);
    void exportLines(const QString& argument);
    void listPending();
    void unqueue(const QString& argument);
    void watchPending();
    void watchImport();
    void pendingEvent(const QString& action, const PendingLine& line);

    MXSession& m_session;
    TerminalFrontEnd& m_frontEnd;
    int m_lastPercent = 0;
};

} // namespace mx
