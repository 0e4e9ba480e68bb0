/*
 * Compresses the bytes in one pass into a gzip stream.
 */
#pragma once

#include <QByteArray>

#include <zlib.h>

// The bytes packed as a gzip file (link ZLIB::ZLIB).
inline QByteArray gzipped(const QByteArray& bytes)
{
    z_stream stream{};
    // Window bits of 16 + MAX_WBITS make zlib write a gzip header and trailer rather than a zlib
    // wrapper.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray packed(qsizetype(deflateBound(&stream, uLong(bytes.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = uInt(packed.size());
    // The buffer is sized from deflateBound with slack, so a single Z_FINISH call ends the stream;
    // the result is then trimmed to total_out.
    deflate(&stream, Z_FINISH);
    packed.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return packed;
}
