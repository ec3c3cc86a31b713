#pragma once

#include "protocol/Packet.h"

#include <QByteArray>
#include <optional>

namespace mx {

// One packet of the folder exchange before the envelope adds serial and own nick. The fillers
// are the ones older copies send, letter case included ("<random3>" in "TCreateFile").
struct FolderPacket {
    QByteArray type;
    QByteArray param1;
    QByteArray param2 = Random2;
    QByteArray param3 = Random3;
    QByteArray payload;

    bool operator==(const FolderPacket&) const = default;
};

namespace FolderPackets {

// Sender: the offer, each file announced, each empty file or folder, the end.
FolderPacket SendDirRequest(const QByteArray& receiver, qint64 totalSize,
                            const QByteArray& folderName);
FolderPacket ForceSendFile(const QByteArray& receiver, qint64 size, const QByteArray& relative);
FolderPacket CreateFile(const QByteArray& receiver, const QByteArray& relative);
FolderPacket SendDirOK(const QByteArray& receiver);
FolderPacket UploadFileCancel(const QByteArray& receiver);

// Receiver: acceptance of the folder, readiness for a file, an empty file made, refusals.
FolderPacket SendDirAccept(const QByteArray& sender);
FolderPacket ForceSendFileAccept(const QByteArray& sender);
FolderPacket CreateFileOK(const QByteArray& sender);
FolderPacket SendFileNotAccept(const QByteArray& sender);
FolderPacket CannotReceiveFile(const QByteArray& sender);
FolderPacket DownloadFileCancel(const QByteArray& sender);

// A size field: plain decimal digits, nothing else, within 64 bits.
std::optional<qint64> ParseSize(const QByteArray& field);

} // namespace FolderPackets
} // namespace mx
