#include "SealedOffer.h"

#include <QtEndian>

namespace mx {
namespace {
constexpr char FileKind = 'F';
constexpr char FolderKind = 'D';
constexpr qsizetype KeyBytes = qsizetype(FileStream::FileKey::size());
constexpr qsizetype SizeBytes = 8;
} // namespace

QByteArray SealedOffer::encode() const {
    QByteArray plain(1, key ? FileKind : FolderKind);
    if (key)
        plain += FileStream::keyBytes(*key);
    char sizeBytes[SizeBytes];
    qToBigEndian(quint64(size), sizeBytes);
    plain.append(sizeBytes, SizeBytes);
    plain.append(name.toUtf8());
    return plain;
}

std::optional<SealedOffer> SealedOffer::decode(const QByteArray& plain) {
    if (plain.isEmpty() || (plain[0] != FileKind && plain[0] != FolderKind))
        return std::nullopt;
    SealedOffer offer;
    qsizetype at = 1;
    if (plain[0] == FileKind) {
        std::optional<FileStream::FileKey> key = FileStream::keyFromBytes(plain.mid(at, KeyBytes));
        if (!key)
            return std::nullopt;
        offer.key = std::make_shared<const FileStream::FileKey>(std::move(*key));
        at += KeyBytes;
    }
    if (plain.size() < at + SizeBytes)
        return std::nullopt;
    offer.size = qint64(qFromBigEndian<quint64>(plain.constData() + at));
    if (offer.size < 0)
        return std::nullopt;
    offer.name = QString::fromUtf8(plain.mid(at + SizeBytes));
    return offer;
}

} // namespace mx
