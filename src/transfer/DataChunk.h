#pragma once

#include <QtGlobal>

// Bytes read and written at a time on a file's data connection, on both sides. The transfer
// benchmark compares sizes by building with -DMX_TRANSFER_CHUNK_KIB=N (src/transfer/CMakeLists.txt
// hands it to the two files that include this).
#ifndef MX_TRANSFER_CHUNK_KIB
#define MX_TRANSFER_CHUNK_KIB 256
#endif

namespace mx {
constexpr qint64 DataChunkSize = qint64(MX_TRANSFER_CHUNK_KIB) * 1024;
} // namespace mx
