#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <array>

// Compressed answer bodies for tests, made without a compression library.
// compressedZeros() is a decompression bomb: a deflate stream of zero bytes
// that inflates about 1,000 times larger (1 MB to 1 GB), the most deflate
// allows, as a hostile or broken server may send it; it costs a few
// milliseconds to make, and nothing of its inflated size in memory.

enum class Wrapping {
    Gzip,  // RFC 1952, "Content-Encoding: gzip"
    Zlib,  // RFC 1950, "Content-Encoding: deflate"
};

// The CRC-32 of gzip (and PNG): of bytes, then of that many zero bytes more.
inline quint32 crc32(const QByteArray &bytes, qint64 zerosAfter = 0)
{
    constexpr quint32 polynomial = 0xEDB88320u;
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ polynomial : crc >> 1;
    }
    // A zero byte changes the register linearly: as a 32 × 32 matrix over
    // GF(2), raised to the number of zero bytes by squaring.
    using Matrix = std::array<quint32, 32>;
    const auto times = [](const Matrix &matrix, quint32 vector) {
        quint32 sum = 0;
        for (int column = 0; vector; ++column, vector >>= 1) {
            if (vector & 1)
                sum ^= matrix[column];
        }
        return sum;
    };
    const auto squared = [&times](const Matrix &matrix) {
        Matrix out{};
        for (int column = 0; column < 32; ++column)
            out[column] = times(matrix, matrix[column]);
        return out;
    };
    Matrix zeroByte{};
    zeroByte[0] = polynomial;  // one zero bit
    for (int column = 1; column < 32; ++column)
        zeroByte[column] = 1u << (column - 1);
    for (int bit = 0; bit < 3; ++bit)
        zeroByte = squared(zeroByte);
    for (qint64 left = zerosAfter; left > 0; left >>= 1) {
        if (left & 1)
            crc = times(zeroByte, crc);
        zeroByte = squared(zeroByte);
    }
    return ~crc;
}

struct CompressedZeros
{
    QByteArray body;          // what the server sends
    qint64 inflatedBytes = 0; // that many zero bytes once inflated
};

// At least atLeast zero bytes, compressed: one dynamic Huffman block of a
// literal zero, then copies of 258 bytes from one byte back, each copy two
// bits long (a one-bit length code and a one-bit distance code).
inline CompressedZeros compressedZeros(qint64 atLeast, Wrapping wrapping)
{
    QByteArray out;
    quint32 pending = 0;
    int pendingBits = 0;
    const auto bits = [&](quint32 value, int count) {  // least significant first
        for (int i = 0; i < count; ++i) {
            pending |= ((value >> i) & 1u) << pendingBits;
            if (++pendingBits == 8) {
                out += char(pending);
                pending = 0;
                pendingBits = 0;
            }
        }
    };
    const auto code = [&](quint32 value, int length) {  // Huffman codes: most significant first
        for (int i = length - 1; i >= 0; --i)
            bits((value >> i) & 1u, 1);
    };

    const qint64 copies = std::max<qint64>(0, (atLeast - 1 + 257) / 258);
    CompressedZeros zeros;
    zeros.inflatedBytes = 1 + 258 * copies;

    if (wrapping == Wrapping::Gzip)
        out += QByteArray::fromHex("1f8b0800000000000003");
    else
        out += QByteArray::fromHex("7801");

    bits(1, 1);   // the last block
    bits(2, 2);   // dynamic Huffman codes
    bits(29, 5);  // 286 literal/length codes: up to 285, a length of 258
    bits(0, 5);   // one distance code: distance 1
    bits(14, 4);  // 18 code length codes, up to the one for length 1
    // Lengths of the code length codes, in the format's order 16, 17, 18,
    // 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1: 18 (a run of
    // zeros) gets 1 bit, the lengths 1 and 2 get 2 bits each.
    constexpr std::array<int, 18> codeLengthLengths{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
    for (const int length : codeLengthLengths)
        bits(quint32(length), 3);
    // Their codes: 18 is 0, 1 is 10, 2 is 11.
    const auto zerosRun = [&](int count) {
        code(0, 1);
        bits(quint32(count - 11), 7);
    };
    code(3, 2);       // literal 0: length 2
    zerosRun(138);    // literals 1-138
    zerosRun(117);    // literals 139-255
    code(3, 2);       // 256, the end of the block: length 2
    zerosRun(28);     // lengths 257-284
    code(2, 2);       // 285, a length of 258: length 1
    code(2, 2);       // distance 1: length 1
    // The data, in those codes: 285 is 0, literal 0 is 10, the end is 11,
    // distance 1 is 0.
    code(2, 2);
    for (qint64 i = 0; i < copies; ++i)
        code(0, 2);
    code(3, 2);
    if (pendingBits)
        out += char(pending);

    if (wrapping == Wrapping::Gzip) {
        const quint32 crc = crc32({}, zeros.inflatedBytes);
        const quint32 size = quint32(zeros.inflatedBytes);  // modulo 2^32, as the format says
        for (const quint32 value : {crc, size}) {
            for (int shift = 0; shift < 32; shift += 8)
                out += char(value >> shift);
        }
    } else {
        // Adler-32 of zeros: the first sum stays 1, the second counts them.
        const quint32 adler = (quint32(zeros.inflatedBytes % 65521) << 16) | 1u;
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char(adler >> shift);
    }
    zeros.body = out;
    return zeros;
}
