/*
 * Builds the packets of the folder exchange and parses their size fields. Each builder fills the
 * packet's four fields and payload, and sizes go out as plain decimal text. ParseSize reads those
 * size fields back.
 */
#include "FolderPackets.h"

namespace mx::FolderPackets {
namespace {

QByteArray decimal(qint64 value) {
    return QByteArray::number(value);
}

} // namespace

FolderPacket SendDirRequest(const QByteArray& receiver, qint64 totalSize,
                            const QByteArray& folderName) {
    return {"TSendDirRequest", receiver, decimal(totalSize), Random3, folderName};
}

FolderPacket ForceSendFile(const QByteArray& receiver, qint64 size, const QByteArray& relative) {
    return {"TForceSendFile", receiver, decimal(size), Random3, relative};
}

FolderPacket CreateFile(const QByteArray& receiver, const QByteArray& relative) {
    return {"TCreateFile", receiver, Random2, "<random3>", relative};
}

FolderPacket SendDirOK(const QByteArray& receiver) {
    return {"TSendDirOK", receiver, Random2, Random3, Komunikat};
}

FolderPacket UploadFileCancel(const QByteArray& receiver) {
    return {"TUploadFileCancel", receiver, Random2, Random3, "<Komunikat>"};
}

FolderPacket SendDirAccept(const QByteArray& sender) {
    return {"TSendDirAccept", sender, Random2, Random3, {}};
}

FolderPacket ForceSendFileAccept(const QByteArray& sender) {
    return {"TForceSendFileAccept", sender, Random2, Random3, Komunikat};
}

FolderPacket CreateFileOK(const QByteArray& sender) {
    return {"TCreateFileOK", sender, Random2, Random3, Komunikat};
}

FolderPacket SendFileNotAccept(const QByteArray& sender) {
    return {"TSendFileNotAccept", sender, Random2, Random3, {}};
}

FolderPacket CannotReceiveFile(const QByteArray& sender) {
    return {"TCannotReceiveFile", sender, Random2, Random3, {}};
}

FolderPacket DownloadFileCancel(const QByteArray& sender) {
    return {"TDownloadFileCancel", sender, Random2, Random3, "<Komunikat>"};
}

// At most 18 digits, so the largest accepted field, 999999999999999999, stays below the qint64
// maximum of 9223372036854775807 and toLongLong cannot overflow. An empty field, a sign, a space
// or any other non-digit gives nullopt. Leading zeros pass, so "007" parses as 7.
std::optional<qint64> ParseSize(const QByteArray& field) {
    if (field.isEmpty() || field.size() > 18)
        return std::nullopt;
    for (char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return field.toLongLong();
}

} // namespace mx::FolderPackets
