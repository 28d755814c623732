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
// compressedPadded() is the same bomb inside a document: a head and a tail
// (an SVG's start and end) around a run of one byte (blanks).

enum class Wrapping {
    Gzip,  // RFC 1952, "Content-Encoding: gzip", and compressed SVG
    Zlib,  // RFC 1950, "Content-Encoding: deflate", and PNG's compressed chunks
};

namespace CompressedBodiesDetail {

constexpr quint32 crcPolynomial = 0xEDB88320u;

// A linear map of the CRC register, as a 32 × 32 matrix over GF(2), column
// by column.
using Matrix = std::array<quint32, 32>;

inline quint32 times(const Matrix &matrix, quint32 vector)
{
    quint32 sum = 0;
    for (int column = 0; vector; ++column, vector >>= 1) {
        if (vector & 1)
            sum ^= matrix[column];
    }
    return sum;
}

inline Matrix product(const Matrix &a, const Matrix &b)
{
    Matrix out{};
    for (int column = 0; column < 32; ++column)
        out[column] = times(a, b[column]);
    return out;
}

// What one zero byte does to the register.
inline Matrix zeroByte()
{
    Matrix zeroBit{};
    zeroBit[0] = crcPolynomial;
    for (int column = 1; column < 32; ++column)
        zeroBit[column] = 1u << (column - 1);
    Matrix byte = product(zeroBit, zeroBit);
    byte = product(byte, byte);
    return product(byte, byte);
}

inline quint32 crcRegister(quint32 crc, const QByteArray &bytes)
{
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ crcPolynomial : crc >> 1;
    }
    return crc;
}

// The register after count more bytes of value fill: one byte maps it to
// Z·(crc ^ fill), an affine map, raised to count by squaring.
inline quint32 crcRegisterAfterRun(quint32 crc, quint8 fill, qint64 count)
{
    struct Affine
    {
        Matrix m;
        quint32 c = 0;
    };
    const auto after = [](const Affine &f, const Affine &g) {  // f after g
        return Affine{product(f.m, g.m), times(f.m, g.c) ^ f.c};
    };
    const Matrix z = zeroByte();
    Affine step{z, times(z, fill)};
    Affine all{};
    for (int column = 0; column < 32; ++column)
        all.m[column] = 1u << column;
    for (qint64 left = count; left > 0; left >>= 1) {
        if (left & 1)
            all = after(step, all);
        step = after(step, step);
    }
    return times(all.m, crc) ^ all.c;
}

// Deflate's bits, least significant first, and its blocks.
class DeflateWriter
{
public:
    QByteArray out;

    void bits(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i) {
            m_pending |= ((value >> i) & 1u) << m_pendingBits;
            if (++m_pendingBits == 8) {
                out += char(m_pending);
                m_pending = 0;
                m_pendingBits = 0;
            }
        }
    }
    // Huffman codes go most significant first.
    void code(quint32 value, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bits((value >> i) & 1u, 1);
    }
    void align()
    {
        if (m_pendingBits)
            out += char(m_pending);
        m_pending = 0;
        m_pendingBits = 0;
    }

    // bytes as they are, in stored blocks.
    void stored(const QByteArray &bytes, bool last)
    {
        qsizetype at = 0;
        do {
            const auto length = quint16(std::min<qsizetype>(0xFFFF, bytes.size() - at));
            bits(last && at + length == bytes.size() ? 1 : 0, 1);
            bits(0, 2);
            align();
            for (const quint16 value : {length, quint16(~length)}) {
                out += char(value & 0xFF);
                out += char(value >> 8);
            }
            out += bytes.mid(at, length);
            at += length;
        } while (at < bytes.size());
    }

    // At least atLeast bytes of value fill (0, or 11 to 244): one dynamic
    // Huffman block of that literal, then copies of 258 bytes from one byte
    // back, each copy two bits long (a one-bit length code and a one-bit
    // distance code). Says how many bytes it makes.
    qint64 run(quint8 fill, qint64 atLeast, bool last)
    {
        Q_ASSERT(fill == 0 || (fill >= 11 && fill <= 244));
        const qint64 copies = std::max<qint64>(0, (atLeast - 1 + 257) / 258);
        bits(last ? 1 : 0, 1);
        bits(2, 2);   // dynamic Huffman codes
        bits(29, 5);  // 286 literal/length codes: up to 285, a length of 258
        bits(0, 5);   // one distance code: distance 1
        bits(14, 4);  // 18 code length codes, up to the one for length 1
        // Lengths of the code length codes, in the format's order 16, 17,
        // 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1: 18 (a run of
        // zeros) gets 1 bit, the lengths 1 and 2 get 2 bits each.
        constexpr std::array<int, 18> codeLengthLengths{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
        for (const int length : codeLengthLengths)
            bits(quint32(length), 3);
        // Their codes: 18 is 0, 1 is 10, 2 is 11. A run of zeros is 11 to
        // 138 long.
        const auto zeros = [&](int count) {
            while (count > 0) {
                const int part = count <= 138 ? count : (count - 138 >= 11 ? 138 : count - 11);
                code(0, 1);
                bits(quint32(part - 11), 7);
                count -= part;
            }
        };
        zeros(fill);        // literals below fill
        code(3, 2);         // literal fill: length 2
        zeros(255 - fill);  // literals above it
        code(3, 2);         // 256, the end of the block: length 2
        zeros(28);          // lengths 257-284
        code(2, 2);         // 285, a length of 258: length 1
        code(2, 2);         // distance 1: length 1
        // The data, in those codes: 285 is 0, the literal is 10, the end is
        // 11, distance 1 is 0.
        code(2, 2);
        for (qint64 i = 0; i < copies; ++i)
            code(0, 2);
        code(3, 2);
        return 1 + 258 * copies;
    }

private:
    quint32 m_pending = 0;
    int m_pendingBits = 0;
};

inline void appendLittleEndian(QByteArray &out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += char(value >> shift);
}

inline void appendBigEndian(QByteArray &out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(value >> shift);
}

} // namespace CompressedBodiesDetail

// The CRC-32 of gzip (and PNG): of bytes, then of that many zero bytes more.
inline quint32 crc32(const QByteArray &bytes, qint64 zerosAfter = 0)
{
    using namespace CompressedBodiesDetail;
    return ~crcRegisterAfterRun(crcRegister(0xFFFFFFFFu, bytes), 0, zerosAfter);
}

struct CompressedBody
{
    QByteArray body;          // what the server sends
    qint64 inflatedBytes = 0; // its size once inflated
};
using CompressedZeros = CompressedBody;

// head, at least atLeast bytes of value fill (0, or 11 to 244: a blank is
// 32), then tail, compressed; head and tail are stored as they are, each
// in blocks of its own.
inline CompressedBody compressedPadded(const QByteArray &head, char fill, qint64 atLeast, const QByteArray &tail,
                                       Wrapping wrapping)
{
    using namespace CompressedBodiesDetail;
    DeflateWriter deflate;
    if (wrapping == Wrapping::Gzip)
        deflate.out += QByteArray::fromHex("1f8b0800000000000003");
    else
        deflate.out += QByteArray::fromHex("7801");
    if (!head.isEmpty())
        deflate.stored(head, false);
    const qint64 runBytes = deflate.run(quint8(fill), atLeast, tail.isEmpty());
    if (!tail.isEmpty())
        deflate.stored(tail, true);
    deflate.align();

    CompressedBody compressed;
    compressed.inflatedBytes = head.size() + runBytes + tail.size();
    if (wrapping == Wrapping::Gzip) {
        const quint32 crc = ~crcRegister(crcRegisterAfterRun(crcRegister(0xFFFFFFFFu, head), quint8(fill), runBytes), tail);
        appendLittleEndian(deflate.out, crc);
        appendLittleEndian(deflate.out, quint32(compressed.inflatedBytes));  // modulo 2^32, as the format says
    } else {
        // Adler-32: the sum of the bytes plus one, and the sum of those sums.
        constexpr quint64 modulus = 65521;
        quint64 a = 1, b = 0;
        const auto add = [&](const QByteArray &bytes) {
            for (const char byte : bytes) {
                a = (a + quint8(byte)) % modulus;
                b = (b + a) % modulus;
            }
        };
        add(head);
        const quint64 n = quint64(runBytes);
        const quint64 triangle = (n % 2 == 0 ? (n / 2) % modulus * ((n + 1) % modulus)
                                             : n % modulus * (((n + 1) / 2) % modulus)) % modulus;
        b = (b + n % modulus * a + quint64(quint8(fill)) * triangle) % modulus;
        a = (a + n % modulus * quint8(fill)) % modulus;
        add(tail);
        appendBigEndian(deflate.out, quint32((b << 16) | a));
    }
    compressed.body = deflate.out;
    return compressed;
}

// At least atLeast zero bytes, compressed.
inline CompressedZeros compressedZeros(qint64 atLeast, Wrapping wrapping)
{
    return compressedPadded({}, '\0', atLeast, {}, wrapping);
}
