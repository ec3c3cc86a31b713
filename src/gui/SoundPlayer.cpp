/*
 * Keeps one wav byte buffer per sound event and plays event sounds, either through an injected
 * output function or on the default audio device. play fills the event's buffer when the
 * notification carries a reload path, then hands the chosen bytes on; playOnDevice parses them
 * with decodeWav into a Qt audio format plus raw samples. Only one sink and its QBuffer are
 * current at a time: each new sound first stops the current pair, and a sink that drains to idle
 * stops itself. hasAudioOutput caches whether any output device exists and keeps that answer
 * current through Qt's device-change signal.
 */
#include "SoundPlayer.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

namespace mx {

namespace {

// Reads a little-endian 16-bit value at byte offset at; the caller must already have checked that
// two bytes exist there.
quint16 le16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// Reads a little-endian 32-bit value at byte offset at; the caller must already have checked that
// four bytes exist there.
quint32 le32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Wave format tags: integer PCM, IEEE float, and the extensible header, whose real tag sits at the
// start of its sub-format.
constexpr quint16 FormatPcm = 1;
constexpr quint16 FormatFloat = 3;
constexpr quint16 FormatExtensible = 0xFFFE;

} // namespace

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

// Stops the sound still playing before the player goes away.
SoundPlayer::~SoundPlayer() {
    stopCurrent();
}

// An empty path is treated like a missing file, so an event with no file gets an empty buffer,
// which playOnDevice turns into silence.
QByteArray SoundPlayer::LoadWavFile(const QString& path) {
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Walks the RIFF chunks after the 12-byte header. Each chunk is a 4-byte id, a 4-byte
// little-endian size and a body padded to an even length. The format chunk must come before the
// data chunk, because a data chunk met while format is still empty is skipped.
std::optional<PcmWave> SoundPlayer::decodeWav(const QByteArray& wav) {
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<QAudioFormat> format;
    qsizetype at = 12;
    // Stops once fewer than 8 bytes remain for a chunk header; running out before a usable data
    // chunk gives nullopt.
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const qsizetype size = le32(wav, at + 4);
        const qsizetype body = at + 8;
        // The 16 bytes read here are the basic format fields; a format chunk that is cut off by
        // the end of the file is passed over as an unknown chunk.
        if (id == "fmt " && size >= 16 && body + 16 <= wav.size()) {
            quint16 tag = le16(wav, body);
            const int channels = le16(wav, body + 2);
            const int rate = int(le32(wav, body + 4));
            // Bits per sample sit at offset 14, after the tag, channels, rate, byte rate and block
            // alignment.
            const int bits = le16(wav, body + 14);
            // The extensible header names the real format in the first bytes of its sub-format.
            if (tag == FormatExtensible && size >= 26 && body + 26 <= wav.size())
                tag = le16(wav, body + 24);
            QAudioFormat::SampleFormat sample = QAudioFormat::Unknown;
            if (tag == FormatPcm && bits == 8)
                sample = QAudioFormat::UInt8;
            else if (tag == FormatPcm && bits == 16)
                sample = QAudioFormat::Int16;
            else if (tag == FormatPcm && bits == 32)
                sample = QAudioFormat::Int32;
            else if (tag == FormatFloat && bits == 32)
                sample = QAudioFormat::Float;
            // Any other tag or depth, for example 24-bit PCM, rejects the whole file rather than
            // guessing a layout.
            if (sample == QAudioFormat::Unknown || channels < 1 || rate < 1)
                return std::nullopt;
            QAudioFormat f;
            f.setSampleFormat(sample);
            f.setChannelCount(channels);
            f.setSampleRate(rate);
            format = f;
        } else if (id == "data" && format) {
            // A size past the end (a file cut short) plays what is there.
            const qsizetype length = std::min(size, wav.size() - body);
            // Only whole frames are kept: for 16-bit stereo a frame is 4 bytes, so a 10-byte body
            // gives 10 - 10 % 4 = 8 bytes of samples.
            const int frame = format->bytesPerFrame();
            return PcmWave{*format, wav.mid(body, length - length % frame)};
        }
        // Next chunk header: body plus size plus one pad byte for odd sizes, so a chunk at 12 with
        // size 5 puts the next header at 12 + 8 + 5 + 1 = 26.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// The first call creates a QMediaDevices owned by the player, because its instance is what emits
// audioOutputsChanged; later calls only read the cached flag.
bool SoundPlayer::hasAudioOutput() {
    if (!m_hasOutput) {
        auto* devices = new QMediaDevices(this);
        m_hasOutput = !QMediaDevices::audioOutputs().isEmpty();
        connect(devices, &QMediaDevices::audioOutputsChanged, this,
                [this] { m_hasOutput = !QMediaDevices::audioOutputs().isEmpty(); });
    }
    return *m_hasOutput;
}

void SoundPlayer::play(const Notification& notification) {
    // A reference into the event's slot, so a reload replaces the kept bytes even when nothing is
    // played this time.
    QByteArray& buffer = m_buffers[size_t(notification.event)];
    if (notification.reloadFile)
        buffer = LoadWavFile(*notification.reloadFile);
    // A set output function bypasses the device check entirely; without one, no audio device means
    // the sound is dropped.
    if (!notification.playSound || (!m_output && !hasAudioOutput()))
        return;
    // A per-person file is read from disk every time it sounds.
    const QByteArray wav =
        notification.soundFromDisk ? LoadWavFile(notification.soundFile) : buffer;
    if (m_output)
        m_output(wav);
    else
        playOnDevice(wav);
}

// Disconnects before stopping so the sink's own state change cannot call back into this function;
// both objects are deleted later by the event loop, not at once.
void SoundPlayer::stopCurrent() {
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink->deleteLater();
    }
    if (m_data)
        m_data->deleteLater();
}

void SoundPlayer::playOnDevice(const QByteArray& wav) {
    // Like the system's asynchronous player: the new sound replaces the one still playing, and
    // an empty or unplayable buffer is silence.
    stopCurrent();
    // Decoding happens on every play; the kept buffers hold file bytes, not decoded samples.
    const std::optional<PcmWave> wave = decodeWav(wav);
    if (!wave || wave->samples.isEmpty())
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    // A format the device cannot take is dropped, not converted.
    if (device.isNull() || !device.isFormatSupported(wave->format))
        return;
    auto* data = new QBuffer(this);
    data->setData(wave->samples);
    data->open(QIODevice::ReadOnly);
    auto* sink = new QAudioSink(device, wave->format, this);
    // Idle means the buffer ran dry. The sink == m_sink test keeps a sink that has already been
    // replaced from stopping the newer one.
    connect(sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State state) {
        if (state == QAudio::IdleState && sink == m_sink)
            stopCurrent();
    });
    // Stored before start, so an idle signal that arrives right away already finds them current.
    m_sink = sink;
    m_data = data;
    sink->start(data);
}

} // namespace mx
