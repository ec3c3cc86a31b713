#pragma once

#include "shell/FrontEnd.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <optional>

class QAudioSink;
class QBuffer;

namespace mx {

// The samples of a wav file in a form the audio output takes.
struct PcmWave {
    QAudioFormat format;
    QByteArray samples;
};

// Plays the event sounds. Each event keeps the complete bytes of its wav file in memory; a file
// is read only when the core asks for a reload, so nothing is read before its event first sounds.
// A new sound cuts the one still playing. Without an audio output it does nothing, silently.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    // Receives the bytes of each wav about to be played (tests and other outputs).
    using Output = std::function<void(const QByteArray& wav)>;

    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    // The whole file; empty when it does not exist or cannot be read.
    static QByteArray LoadWavFile(const QString& path);
    // RIFF/WAVE with 8, 16 or 32 bit PCM or 32 bit float samples; nullopt for anything else.
    static std::optional<PcmWave> decodeWav(const QByteArray& wav);

    // Applies the notification's reload request and plays its sound.
    void play(const Notification& notification);
    // The options dialog switched the event's sound off.
    void clearBuffer(TSoundEvent event) { m_buffers[size_t(event)].clear(); }
    const QByteArray& buffer(TSoundEvent event) const { return m_buffers[size_t(event)]; }

    // Replaces the audio device; the device check is then skipped.
    void setOutput(Output output) { m_output = std::move(output); }
    // Whether an audio output device exists (asked once, then kept up to date by Qt's signal).
    bool hasAudioOutput();

private:
    void playOnDevice(const QByteArray& wav);
    void stopCurrent();

    std::array<QByteArray, SoundEventCount> m_buffers;
    Output m_output;
    std::optional<bool> m_hasOutput;
    QPointer<QAudioSink> m_sink;
    QPointer<QBuffer> m_data;
};

} // namespace mx
