#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QStringDecoder>

namespace mx {

// Reads standard input line by line inside the event loop (UTF-8, CR LF or LF).
class StdinReader : public QObject {
    Q_OBJECT
public:
    explicit StdinReader(QObject* parent = nullptr);
    ~StdinReader() override;
    // On a terminal, stops (false) or restores (true) the echo of typed characters.
    void setEcho(bool on);

Q_SIGNALS:
    void lineRead(const QString& line);
    void endOfInput();

private:
    void readAvailable();

    QSocketNotifier m_notifier;
    QByteArray m_pending;
    bool m_ended = false;
    bool m_echoOff = false;
};

} // namespace mx
