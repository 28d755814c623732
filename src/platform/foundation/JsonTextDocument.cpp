#include "platform/foundation/JsonTextDocument.h"

#include "platform/foundation/Utf8.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtAlgorithms>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The first byte from p on that ends or interrupts a plain run of a
// string: a quote, a backslash, a control character or a non-ASCII byte;
// end when there is none.
inline const char *nextSpecial(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Signed: bytes from 0x80 on are negative, so "below a space" takes
        // them in with the control characters.
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                             _mm_cmplt_epi8(bytes, space));
        if (const int mask = _mm_movemask_epi8(special))
            return p + qCountTrailingZeroBits(uint(mask));
        p += 16;
    }
#endif
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
            return p;
        ++p;
    }
    return end;
}

// The length of the well-formed UTF-8 sequence at p (its first byte from
// 0x80 on), or 0: no overlong forms, no surrogates, nothing above U+10FFFF,
// as Qt's decoder has it.
inline int utf8SequenceLength(const char *text, const char *end)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const qsizetype available = end - text;
    const unsigned char b0 = p[0];
    if (b0 < 0xC2)
        return 0;
    if (b0 < 0xE0)
        return available >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;
    if (b0 < 0xF0) {
        if (available < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
            return 0;
        if ((b0 == 0xE0 && p[1] < 0xA0) || (b0 == 0xED && p[1] >= 0xA0))
            return 0;
        return 3;
    }
    if (b0 < 0xF5) {
        if (available < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
            return 0;
        if ((b0 == 0xF0 && p[1] < 0x90) || (b0 == 0xF4 && p[1] >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

// Bounds of what a text holds, from bytes that JSON puts after values and
// keys, counted in strings too: every value but the root is followed by a
// comma, ']' or '}', every member's key by a colon.
struct Bounds
{
    size_t values = 1;
    size_t members = 0;
};

inline Bounds countBounds(const char *p, const char *end)
{
    Bounds bounds;
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i close = _mm_set1_epi8('}'); // and ']', once the 0x20 bit is set
    const __m128i bit = _mm_set1_epi8(0x20);
    const __m128i zero = _mm_setzero_si128();
    const auto sum = [&zero](__m128i lanes) {
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        return size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    };
    // Each byte lane counts matches as 0 minus them, up to 252 (63 rounds
    // of 4 loads) before the lanes are summed.
    while (end - p >= 64) {
        __m128i values = zero;
        __m128i members = zero;
        const qsizetype rounds = std::min<qsizetype>((end - p) / 64, 63);
        const auto count = [&](const char *at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
            values = _mm_sub_epi8(values, _mm_or_si128(_mm_cmpeq_epi8(bytes, comma),
                                                       _mm_cmpeq_epi8(_mm_or_si128(bytes, bit), close)));
            members = _mm_sub_epi8(members, _mm_cmpeq_epi8(bytes, colon));
        };
        for (const char *last = p + rounds * 64; p != last; p += 64) {
            count(p);
            count(p + 16);
            count(p + 32);
            count(p + 48);
        }
        bounds.values += sum(values);
        bounds.members += sum(members);
    }
#endif
    for (; p < end; ++p) {
        bounds.values += *p == ',' || *p == ']' || *p == '}';
        bounds.members += *p == ':';
    }
    return bounds;
}

inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Moves the values of a container being closed, pending's from base on, to
// the end of table, and gives where they start there. Where they are all of
// pending's and table is empty with no more room, as with a large container
// at the root, the two trade blocks instead: nothing is copied, and the
// values are not held twice.
template<typename T>
size_t settle(JsonRow<T> &table, JsonRow<T> &pending, size_t base)
{
    const size_t count = pending.size() - base;
    if (base == 0 && table.size() == 0 && pending.capacity() >= table.capacity()) {
        table.swap(pending);
    } else {
        table.append(pending.data() + base, pending.data() + pending.size());
        pending.shrink(base);
    }
    return table.size() - count;
}

inline quint64 load64(const char *p)
{
    quint64 value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

} // namespace

bool JsonTextDocument::parse(const QByteArray &text)
{
    m_text = text;
    m_begin = m_p = m_text.constData();
    m_end = m_p + m_text.size();
    m_leftToQt = false;
    if (m_text.size() >= std::numeric_limits<qint32>::max())
        return leaveToQt(); // positions are 32-bit
    // Like QJsonDocument: a byte order mark may come first, and the root
    // is an object or an array.
    if (m_end - m_p >= 3 && std::memcmp(m_p, "\xef\xbb\xbf", 3) == 0)
        m_p += 3;
    skipSpace();
    if (m_p >= m_end || (*m_p != '{' && *m_p != '['))
        return false;
    // Room for as many values and members as the text can hold, counted
    // (and at most a value in two bytes, "1,", a member in five, "":1,):
    // no table, pending rows included, is copied as it fills, so a large
    // text takes each page of its tables from the system once, not once
    // more for each copy. (After a large parse, Qt's or ours, the C
    // library gives its free memory back, and each page taken again is a
    // fault, dear on a virtual machine.) Room not filled is never touched,
    // and the tables give it back at the end.
    const Bounds bounds = countBounds(m_p, m_end);
    const size_t values = std::min(bounds.values, size_t(m_text.size() / 2) + 1);
    const size_t members = std::min(bounds.members, size_t(m_text.size() / 5) + 1);
    m_nodes.reserve(values);
    m_members.reserve(members);
    m_pending.reserve(members);
    m_pendingElements.reserve(values);
    if (!parseValue(m_root, 0))
        return false;
    skipSpace();
    m_pending.release();
    m_pendingElements.release();
    m_byHash.release();
    m_nodes.fit();
    m_members.fit();
    m_elements.fit();
    return m_p == m_end;
}

QByteArray JsonTextDocument::rawText(quint32 index, int *levels) const
{
    for (const Span &span : m_shallowSpans) {
        if (span.node == index) {
            if (levels)
                *levels = span.levels;
            return m_text.sliced(span.begin, span.end - span.begin);
        }
    }
    return QByteArray();
}

QJsonValue JsonTextDocument::toJsonValue(quint32 index) const
{
    const Node &n = m_nodes[index];
    switch (n.kind) {
    case Null:
        return QJsonValue(QJsonValue::Null);
    case Bool:
        return n.boolean;
    case Integer:
        return n.integer;
    case Double:
        return n.number;
    case String:
        return text(n);
    case Array: {
        QJsonArray array;
        for (quint32 i = 0; i < n.size; ++i)
            array.append(toJsonValue(element(n, i)));
        return array;
    }
    case Object: {
        // The members go in sorted by key, each at the end: in the order
        // written, every insert moves the members after it, quadratic in a
        // large object's size. Of a repeated key the last one counts.
        if (n.qtOrder) {
            // Qt's parser sorts such keys in an order of its own, which no
            // insert gives: the object is made by it, from its text.
            const auto span = std::lower_bound(m_qtOrderSpans.begin(), m_qtOrderSpans.end(), index,
                                               [](const Span &s, quint32 node) { return s.node < node; });
            return QJsonDocument::fromJson(m_text.sliced(span->begin, span->end - span->begin)).object();
        }
        QJsonObject object;
        for (const auto &[key, value] : membersByKey(index))
            object.insert(key, toJsonValue(value));
        return object;
    }
    }
    return {};
}

std::vector<std::pair<QString, quint32>> JsonTextDocument::membersByKey(quint32 object) const
{
    const Node &n = m_nodes[object];
    std::vector<std::pair<QString, quint32>> keyed;
    keyed.reserve(n.size);
    for (quint32 i = 0; i < n.size; ++i) {
        const Member &m = m_members[n.position + i];
        const QByteArrayView key(keyData(m), m.keySize);
        keyed.emplace_back(m.keySurrogates ? Utf8::textWithSurrogates(key) : Utf8::wholeText(key), m.value);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    if (n.duplicates) {
        // Of each run of one key, the last.
        auto kept = keyed.begin();
        for (auto it = keyed.begin(); it != keyed.end(); ++it) {
            if (std::next(it) != keyed.end() && std::next(it)->first == it->first)
                continue;
            *kept++ = std::move(*it);
        }
        keyed.erase(kept, keyed.end());
    }
    return keyed;
}

void JsonTextDocument::skipSpace()
{
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
        ++m_p;
}

quint32 JsonTextDocument::newNode(Kind kind)
{
    m_nodes.emplace_back().kind = kind;
    return quint32(m_nodes.size() - 1);
}

bool JsonTextDocument::parseValue(quint32 &index, int depth)
{
    if (m_p >= m_end)
        return false;
    switch (*m_p) {
    case '{':
        return parseObject(index, depth);
    case '[':
        return parseArray(index, depth);
    case '"': {
        Scanned string;
        if (!scanString(string))
            return false;
        index = newNode(String);
        Node &n = m_nodes[index];
        n.position = string.position;
        n.size = string.size;
        n.ascii = string.ascii;
        n.decoded = string.decoded;
        n.surrogates = string.surrogates;
        return true;
    }
    case 't':
        if (!skipWord("true", 4))
            return false;
        index = newNode(Bool);
        m_nodes[index].boolean = true;
        return true;
    case 'f':
        if (!skipWord("false", 5))
            return false;
        index = newNode(Bool);
        return true;
    case 'n':
        if (!skipWord("null", 4))
            return false;
        index = newNode(Null);
        return true;
    default:
        return parseNumber(index);
    }
}

// Scanned as Qt's parser scans a number, which takes forms JSON does not
// ("1.", ".5", "-.5"): those, and numbers beyond what std::from_chars gives,
// are converted by Qt's own conversion as its parser converts them; JSON's
// own forms here, with the same results, several times faster.
bool JsonTextDocument::parseNumber(quint32 &index)
{
    const auto digits = [this] {
        const char *from = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > from;
    };
    const char *start = m_p;
    if (m_p < m_end && *m_p == '-')
        ++m_p;
    bool strict = false; // JSON's own form
    if (m_p < m_end && *m_p == '0') {
        ++m_p;
        strict = true;
    } else {
        strict = digits();
    }
    bool integral = true; // no fraction, no exponent
    if (m_p < m_end && *m_p == '.') {
        integral = false;
        ++m_p;
        strict = digits() && strict;
    }
    if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
        integral = false;
        ++m_p;
        if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
            ++m_p;
        strict = digits() && strict;
    }
    if (m_p >= m_end)
        return false; // the root is a container: the text cannot end here
    double value = 0;
    bool converted = false;
    if (strict) {
        if (integral) {
            qint64 integer = 0;
            const auto [end, error] = std::from_chars(start, m_p, integer);
            if (error == std::errc() && end == m_p) {
                index = newNode(Integer);
                m_nodes[index].integer = integer;
                return true;
            }
        }
        const auto [end, error] = std::from_chars(start, m_p, value);
        converted = error == std::errc() && end == m_p;
    }
    if (!converted) {
        const QByteArrayView number(start, m_p - start);
        if (integral) {
            bool ok = false;
            const qint64 integer = number.toLongLong(&ok);
            if (ok) {
                index = newNode(Integer);
                m_nodes[index].integer = integer;
                return true;
            }
        }
        value = number.toDouble(&converted);
        if (!converted)
            return false; // not a number, or out of range: Qt refuses it too
    }
    // Qt's parser keeps an integral value that fits 64 bits as an integer
    // however it is written (-0.0 as 0, 1e17, -9223372036854775809), and
    // an integer serializes otherwise than a double.
    constexpr double twoTo63 = 9223372036854775808.0;
    if (value >= -twoTo63 && value < twoTo63 && value == std::trunc(value)) {
        index = newNode(Integer);
        m_nodes[index].integer = qint64(value);
        return true;
    }
    index = newNode(Double);
    m_nodes[index].number = value;
    return true;
}

// A string from its opening quote: where its bytes are (in the text, or in
// the decoded buffer when it has escapes) and how many.
bool JsonTextDocument::scanString(Scanned &string)
{
    const char *start = ++m_p; // opening quote
    const char *p = start;
    for (;;) {
        p = nextSpecial(p, m_end);
        if (p >= m_end)
            return false;
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            // Qt's parser keeps such a text's bytes, byte order mark and
            // all, and gives it without the mark: no QString holds that.
            if (!string.ascii && p - start >= 3 && std::memcmp(start, "\xef\xbb\xbf", 3) == 0)
                return leaveToQt();
            string.position = quint32(start - m_begin);
            string.size = quint32(p - start);
            m_p = p + 1;
            return true;
        }
        if (c >= 0x80) {
            const int length = utf8SequenceLength(p, m_end);
            if (length == 0)
                return false;
            string.ascii = false;
            p += length;
            continue;
        }
        if (c != '\\') {
            ++p; // a control character, which Qt's parser takes as it is
            continue;
        }
        // Escapes: the string is decoded into the buffer.
        const qsizetype first = m_decoded.size();
        m_decoded.append(start, p - start);
        m_p = p;
        if (!decodeEscapes(string))
            return false;
        if (m_decoded.size() >= std::numeric_limits<qint32>::max())
            return leaveToQt();
        string.position = quint32(first);
        string.size = quint32(m_decoded.size() - first);
        string.decoded = true;
        return true;
    }
}

// From a backslash inside a string to past its closing quote, appending the
// decoded bytes.
bool JsonTextDocument::decodeEscapes(Scanned &string)
{
    const auto readHex4 = [this](char16_t &unit) {
        if (m_end - m_p < 4)
            return false;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(m_p[i]);
            if (h < 0)
                return false;
            value = value * 16 + h;
        }
        m_p += 4;
        unit = char16_t(value);
        return true;
    };
    for (;;) {
        const char *run = m_p;
        m_p = nextSpecial(m_p, m_end);
        m_decoded.append(run, m_p - run);
        if (m_p >= m_end)
            return false;
        const auto c = static_cast<unsigned char>(*m_p);
        if (c == '"') {
            ++m_p;
            return true;
        }
        if (c >= 0x80) {
            const int length = utf8SequenceLength(m_p, m_end);
            if (length == 0)
                return false;
            string.ascii = false;
            m_decoded.append(m_p, length);
            m_p += length;
            continue;
        }
        if (c != '\\') {
            m_decoded.append(char(c)); // a control character, as it is
            ++m_p;
            continue;
        }
        if (++m_p >= m_end)
            return false;
        const auto escaped = static_cast<unsigned char>(*m_p++);
        switch (escaped) {
        case '"': m_decoded.append('"'); break;
        case '\\': m_decoded.append('\\'); break;
        case '/': m_decoded.append('/'); break;
        case 'b': m_decoded.append('\b'); break;
        case 'f': m_decoded.append('\f'); break;
        case 'n': m_decoded.append('\n'); break;
        case 'r': m_decoded.append('\r'); break;
        case 't': m_decoded.append('\t'); break;
        case 'u': {
            char16_t unit = 0;
            if (!readHex4(unit))
                return false;
            char32_t codePoint = unit;
            // Each escape is one UTF-16 unit in Qt's parser: two that make
            // a pair are one character; a surrogate without its other half
            // stays as it is, held here as three bytes, as UTF-8 would hold
            // its code point.
            if (QChar::isHighSurrogate(unit) && m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
                const char *after = m_p;
                m_p += 2;
                char16_t low = 0;
                if (readHex4(low) && QChar::isLowSurrogate(low))
                    codePoint = QChar::surrogateToUcs4(unit, low);
                else
                    m_p = after;
            }
            if (QChar::isSurrogate(codePoint))
                string.surrogates = true;
            if (codePoint >= 0x80)
                string.ascii = false;
            Utf8::append(m_decoded, codePoint);
            break;
        }
        default:
            // Qt's parser takes any other escaped character as itself, a
            // byte from 0x80 on as the character of that number.
            if (escaped >= 0x80)
                string.ascii = false;
            Utf8::append(m_decoded, escaped);
            break;
        }
    }
}

quint64 JsonTextDocument::keyHash(QByteArrayView key)
{
    // Every byte counts: keys that differ only in their middle are common.
    const char *data = key.data();
    const auto size = quint32(key.size());
    quint64 h = (size + 1) * 0x9E3779B97F4A7C15ULL;
    if (size >= 8) {
        const auto mix = [&h](quint64 word) {
            h = (h ^ word * 0xC2B2AE3D27D4EB4FULL);
            h = (h << 31 | h >> 33) * 0x165667B19E3779F9ULL;
        };
        quint32 i = 0;
        for (; i + 8 <= size; i += 8)
            mix(load64(data + i));
        if (i < size)
            mix(load64(data + size - 8));
    } else {
        for (quint32 i = 0; i < size; ++i)
            h = (h ^ static_cast<unsigned char>(data[i])) * 0x100000001B3ULL;
    }
    return h ^ (h >> 29);
}

bool JsonTextDocument::hasDuplicateKeys(const Member *first, const Member *last)
{
    const qsizetype count = last - first;
    if (count <= 32) {
        // Few keys, as most objects have: a 64-bit sketch of the hashes
        // seen; only a hash that may have been seen is compared with the
        // keys before it, at most count * count / 2 comparisons.
        quint64 hashes[32];
        quint64 seen = 0;
        for (qsizetype i = 0; i < count; ++i) {
            hashes[i] = keyHash(first[i]);
            const quint64 bit = quint64(1) << (hashes[i] >> 58);
            if (seen & bit) {
                for (qsizetype j = 0; j < i; ++j) {
                    ++m_keyComparisons;
                    if (hashes[j] == hashes[i] && sameKey(first[j], keyData(first[i]), first[i].keySize))
                        return true;
                }
            }
            seen |= bit;
        }
        return false;
    }
    // Many: sorted by hash, and by bytes where hashes meet, repeated keys
    // end up side by side, in count * log(count) comparisons whatever the
    // keys are, as Qt's parser sorts them. Compared pair by pair, they
    // would fill any sketch. The table takes 8 bytes a member, the high
    // half of its key's hash above its place, and sorts as numbers.
    m_byHash.shrink(0);
    m_byHash.reserve(size_t(count));
    for (const Member *m = first; m != last; ++m)
        m_byHash.push_back((keyHash(*m) & ~quint64(0xFFFFFFFF)) | quint64(m - first));
    quint64 *const table = m_byHash.data();
    quint64 comparisons = 0;
    std::sort(table, table + count, [&comparisons](quint64 a, quint64 b) {
        ++comparisons;
        return a < b;
    });
    const auto member = [first](quint64 entry) -> const Member & { return first[quint32(entry)]; };
    const auto same = [&](quint64 a, quint64 b) {
        ++comparisons;
        return sameKey(member(b), keyData(member(a)), member(a).keySize);
    };
    const auto byBytes = [&](quint64 a, quint64 b) {
        ++comparisons;
        const Member &x = member(a);
        const Member &y = member(b);
        if (x.keySize != y.keySize)
            return x.keySize < y.keySize;
        return std::memcmp(keyData(x), keyData(y), x.keySize) < 0;
    };
    bool repeated = false;
    for (quint64 *run = table, *end = table + count; run != end && !repeated;) {
        // The keys whose halves meet, mostly one or two: a repeated key is
        // beside itself in the text's order, or once they are sorted by
        // bytes, however many keys meet there.
        quint64 *next = run + 1;
        for (; next != end && ((*next ^ *run) >> 32) == 0; ++next) {
            if (same(next[-1], *next)) {
                repeated = true;
                break;
            }
        }
        if (!repeated && next - run > 2) {
            std::sort(run, next, byBytes);
            repeated = std::adjacent_find(run, next, same) != next;
        }
        comparisons += next != end; // the hash that ends the run
        run = next;
    }
    m_keyComparisons += comparisons;
    return repeated;
}

// After a member or an element: past a comma (closed false) or past the
// closing bracket (closed true); false for anything else.
bool JsonTextDocument::nextOrClose(char close, bool &closed)
{
    skipSpace();
    if (m_p < m_end && *m_p == ',') {
        ++m_p;
        skipSpace();
        closed = false;
        return true;
    }
    if (m_p < m_end && *m_p == close) {
        ++m_p;
        closed = true;
        return true;
    }
    return false;
}

template<typename ReadOne>
bool JsonTextDocument::readMembers(char close, ReadOne readOne)
{
    skipSpace();
    if (m_p < m_end && *m_p == close) {
        ++m_p;
        return true;
    }
    for (;;) {
        if (!readOne())
            return false;
        bool closed = false;
        if (!nextOrClose(close, closed))
            return false;
        if (closed)
            return true;
    }
}

void JsonTextDocument::closeContainer(quint32 index, const char *open, int depth, int outerDeepest)
{
    // Values in the deepest container are one level below it.
    if (depth <= 1)
        m_shallowSpans.push_back(Span{index, quint32(open - m_begin), quint32(m_p - m_begin), m_deepest - depth + 2});
    m_deepest = std::max(m_deepest, outerDeepest);
}

bool JsonTextDocument::parseObject(quint32 &index, int depth)
{
    if (depth >= kMaxDepth)
        return false;
    const char *open = m_p++;
    const int outerDeepest = std::exchange(m_deepest, depth);
    const size_t base = m_pending.size();
    bool privateUse = false;    // a key with a character from U+E000 to U+FFFF, or a surrogate on its own
    bool supplementary = false; // a key with one from U+10000 on
    const bool read = readMembers('}', [&] {
        if (m_p >= m_end || *m_p != '"')
            return false;
        Scanned key;
        if (!scanString(key))
            return false;
        if (key.size >= 1u << 30)
            return leaveToQt(); // beyond a member's size
        privateUse |= key.surrogates;
        if (!key.ascii) {
            const char *bytes = (key.decoded ? m_decoded.constData() : m_text.constData()) + key.position;
            for (quint32 b = 0; b < key.size; ++b) {
                const auto c = static_cast<unsigned char>(bytes[b]);
                privateUse |= c == 0xEE || c == 0xEF;
                supplementary |= c >= 0xF0;
            }
        }
        Member member;
        member.key = key.position;
        member.keySize = key.size;
        member.keyDecoded = key.decoded ? 1 : 0;
        member.keySurrogates = key.surrogates ? 1 : 0;
        skipSpace();
        if (m_p >= m_end || *m_p != ':')
            return false;
        ++m_p;
        skipSpace();
        if (!parseValue(member.value, depth + 1))
            return false;
        m_pending.push_back(member);
        return true;
    });
    if (!read)
        return false;
    index = newNode(Object);
    Node &n = m_nodes[index];
    n.size = quint32(m_pending.size() - base);
    n.position = settle(m_members, m_pending, base);
    const Member *first = m_members.data() + n.position;
    n.duplicates = n.size > 1 && hasDuplicateKeys(first, first + n.size);
    // Qt's parser orders keys by code point when they are written as they
    // are, by UTF-16 unit when they have escapes; an insert, always by
    // UTF-16 unit. The orders differ only between characters from U+10000
    // on and those from U+E000 to U+FFFF or surrogates on their own.
    n.qtOrder = privateUse && supplementary;
    if (n.qtOrder)
        m_qtOrderSpans.push_back(Span{index, quint32(open - m_begin), quint32(m_p - m_begin), 0});
    closeContainer(index, open, depth, outerDeepest);
    return true;
}

bool JsonTextDocument::parseArray(quint32 &index, int depth)
{
    if (depth >= kMaxDepth)
        return false;
    const char *open = m_p++;
    const int outerDeepest = std::exchange(m_deepest, depth);
    const size_t base = m_pendingElements.size();
    const bool read = readMembers(']', [&] {
        quint32 value = 0;
        if (!parseValue(value, depth + 1))
            return false;
        m_pendingElements.push_back(value);
        return true;
    });
    if (!read)
        return false;
    index = newNode(Array);
    Node &n = m_nodes[index];
    n.size = quint32(m_pendingElements.size() - base);
    n.position = settle(m_elements, m_pendingElements, base);
    closeContainer(index, open, depth, outerDeepest);
    return true;
}
