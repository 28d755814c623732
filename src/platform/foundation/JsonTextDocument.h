#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/foundation/Utf8.h"

// A row of plain values in one block of memory that realloc grows, in place
// where it can, a large block by having its pages remapped rather than
// copied, and shrinks where it is. Room reserved and never filled costs no
// memory until it is touched.
template<typename T>
class JsonRow
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    JsonRow() = default;
    ~JsonRow() { std::free(m_data); }
    JsonRow(const JsonRow &) = delete;
    JsonRow &operator=(const JsonRow &) = delete;

    [[nodiscard]] size_t size() const { return m_size; }
    [[nodiscard]] size_t capacity() const { return m_capacity; }
    [[nodiscard]] T *data() { return m_data; }
    [[nodiscard]] const T *data() const { return m_data; }
    [[nodiscard]] T &operator[](size_t i) { return m_data[i]; }
    [[nodiscard]] const T &operator[](size_t i) const { return m_data[i]; }

    void reserve(size_t capacity)
    {
        if (capacity > m_capacity)
            resizeBlock(capacity);
    }
    T &emplace_back()
    {
        if (m_size == m_capacity)
            grow(1);
        return *new (m_data + m_size++) T();
    }
    void push_back(const T &value)
    {
        if (m_size == m_capacity)
            grow(1);
        m_data[m_size++] = value;
    }
    // Copies of the values from first to last, of another row.
    void append(const T *first, const T *last)
    {
        const size_t count = size_t(last - first);
        if (m_capacity - m_size < count)
            grow(count);
        if (count)
            std::memcpy(static_cast<void *>(m_data + m_size), first, count * sizeof(T));
        m_size += count;
    }
    // Drops the values from size on.
    void shrink(size_t size) { m_size = std::min(size, m_size); }
    // Drops every value and gives the block back.
    void release()
    {
        std::free(m_data);
        m_data = nullptr;
        m_size = m_capacity = 0;
    }
    // Gives back the room not filled (realloc shrinks a block where it is).
    void fit()
    {
        if (m_size == 0)
            release();
        else if (m_size < m_capacity)
            resizeBlock(m_size);
    }
    // Trades blocks with other: nothing is copied.
    void swap(JsonRow &other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    void grow(size_t more) { resizeBlock(std::max(m_size + more, m_capacity * 2 + 16)); }
    void resizeBlock(size_t capacity)
    {
        void *block = std::realloc(m_data, capacity * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        m_data = static_cast<T *>(block);
        m_capacity = capacity;
    }

    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// A JSON text parsed for reading models, in one pass: one flat table of
// 16-byte nodes, object keys and text values as views into the text (only
// texts with escapes are decoded, into a buffer of their own), turned into
// QString when a binding reads them. It reads what QJsonDocument reads, to
// the same values, and refuses what it refuses, but for texts of 2 GiB and
// more, and strings without escapes that start with a byte order mark, which
// it leaves to Qt's parser.
class JsonTextDocument
{
public:
    // As Qt's parser has it, every integral number that fits 64 bits is an
    // Integer, however it is written; other numbers are Doubles.
    enum Kind : quint8 { Null, Bool, Integer, Double, String, Array, Object };

    struct Node
    {
        Kind kind = Null;
        bool boolean : 1 = false;
        bool ascii : 1 = false;      // String: every byte is ASCII
        bool decoded : 1 = false;    // String: its bytes are in the decoded buffer
        bool duplicates : 1 = false; // Object: a key appears twice or more
        bool qtOrder : 1 = false;    // Object: only Qt's parser orders its keys as it does
        bool surrogates : 1 = false; // String: decoded, with a surrogate on its own
        quint32 size = 0;            // String: bytes; Array, Object: members
        union {
            qint64 integer;
            double number;
            quint64 position = 0; // String: first byte; Array, Object: first member
        };
    };

    static_assert(sizeof(Node) == 16);

    struct Member
    {
        quint32 key = 0;      // first byte of the key
        quint32 keySize : 30 = 0;
        quint32 keyDecoded : 1 = 0;
        quint32 keySurrogates : 1 = 0; // decoded, with a surrogate on its own
        quint32 value = 0;    // node
    };

    // False when the text is not JSON with an object or array root as Qt's
    // parser reads it; then leftToQt() tells whether the text is one this
    // reader leaves to Qt's parser, which may take it.
    bool parse(const QByteArray &text);
    [[nodiscard]] bool leftToQt() const { return m_leftToQt; }

    [[nodiscard]] quint32 root() const { return m_root; }
    [[nodiscard]] const Node &node(quint32 index) const { return m_nodes[index]; }
    [[nodiscard]] quint32 element(const Node &array, quint32 i) const { return m_elements[array.position + i]; }

    // The member named key of an object, or -1. A binding reads an object's
    // keys mostly in the order they are written: the search starts at
    // cursor, the place after the last member found, and moves it. Where a
    // key is repeated, the last one counts, as in QJsonDocument.
    [[nodiscard]] qint64 member(quint32 object, const char *key, quint32 keySize, quint32 &cursor) const
    {
        const Node &n = m_nodes[object];
        const Member *members = m_members.data() + n.position;
        if (n.duplicates) {
            for (quint32 i = n.size; i-- > 0;) {
                if (sameKey(members[i], key, keySize))
                    return members[i].value;
            }
            return -1;
        }
        for (quint32 i = cursor; i < n.size; ++i) {
            if (sameKey(members[i], key, keySize)) {
                cursor = i + 1;
                return members[i].value;
            }
        }
        for (quint32 i = 0; i < cursor && i < n.size; ++i) {
            if (sameKey(members[i], key, keySize)) {
                cursor = i + 1;
                return members[i].value;
            }
        }
        return -1;
    }

    // The text of a String node (UTF-8, escapes decoded).
    [[nodiscard]] const char *textData(const Node &string) const
    {
        return (string.decoded ? m_decoded.constData() : m_text.constData()) + string.position;
    }
    // "" gives an empty text that is not null, as QJsonValue::toString().
    [[nodiscard]] QString text(const Node &string) const
    {
        // Text without escapes never starts with a byte order mark (see
        // scanString); decoded text may, and keeps it, as Qt's parser does.
        if (string.ascii)
            return QString::fromLatin1(textData(string), string.size);
        const QByteArrayView bytes(textData(string), string.size);
        return string.surrogates ? Utf8::textWithSurrogates(bytes) : Utf8::wholeText(bytes);
    }
    // The text of an object or array of the root or of the root's members,
    // from its first to its last character: that value alone as JSON text.
    // Empty for other nodes. levels, if given, gets at most how many levels
    // of nesting the value has, itself the first.
    [[nodiscard]] QByteArray rawText(quint32 index, int *levels = nullptr) const;

    [[nodiscard]] QJsonValue toJsonValue(quint32 index) const;
    // The members of an object node as a QMap orders its keys (by UTF-16
    // unit), a repeated key once, with its last value: key, value node.
    [[nodiscard]] std::vector<std::pair<QString, quint32>> membersByKey(quint32 object) const;

    // How many pairs of keys the reading compared, by hash or by bytes, to
    // find repeated keys: the measure of that work, whatever the machine.
    [[nodiscard]] quint64 keyComparisons() const { return m_keyComparisons; }
    // The hash by which repeated keys are found; keys of a large object are
    // sorted by its high half.
    [[nodiscard]] static quint64 keyHash(QByteArrayView key);

private:
    // Containers nested deeper are refused, as Qt's parser refuses them.
    static constexpr int kMaxDepth = 1024;

    [[nodiscard]] const char *keyData(const Member &m) const
    {
        return (m.keyDecoded ? m_decoded.constData() : m_text.constData()) + m.key;
    }
    [[nodiscard]] bool sameKey(const Member &m, const char *key, quint32 keySize) const
    {
        return m.keySize == keySize && std::memcmp(keyData(m), key, keySize) == 0;
    }

    bool leaveToQt()
    {
        m_leftToQt = true;
        return false;
    }
    void skipSpace();
    // Steps over word (true, false, null) where the text has it.
    bool skipWord(const char *word, qsizetype size)
    {
        if (m_end - m_p < size || std::memcmp(m_p, word, size_t(size)) != 0)
            return false;
        m_p += size;
        return true;
    }
    quint32 newNode(Kind kind);
    bool parseValue(quint32 &index, int depth);
    bool parseNumber(quint32 &index);
    // A string as scanned: where its bytes are (in the text, or in the
    // decoded buffer when it has escapes) and how many.
    struct Scanned
    {
        quint32 position = 0;
        quint32 size = 0;
        bool ascii = true;
        bool decoded = false;
        bool surrogates = false;
    };
    bool scanString(Scanned &string);
    bool decodeEscapes(Scanned &string);
    bool nextOrClose(char close, bool &closed);
    // The members of an object or array up to close, each read by readOne,
    // from just after the opening bracket.
    template<typename ReadOne>
    bool readMembers(char close, ReadOne readOne);
    bool parseObject(quint32 &index, int depth);
    bool parseArray(quint32 &index, int depth);
    void closeContainer(quint32 index, const char *open, int depth, int outerDeepest);
    bool hasDuplicateKeys(const Member *first, const Member *last);
    [[nodiscard]] quint64 keyHash(const Member &m) const { return keyHash(QByteArrayView(keyData(m), m.keySize)); }

    QByteArray m_text;
    QByteArray m_decoded;
    quint32 m_root = 0; // children are made before their parent
    const char *m_begin = nullptr;
    const char *m_p = nullptr;
    const char *m_end = nullptr;
    JsonRow<Node> m_nodes;
    JsonRow<Member> m_members;    // of all objects, each object's in a row
    JsonRow<quint32> m_elements;  // of all arrays, each array's in a row
    JsonRow<Member> m_pending;    // members of the objects being read
    JsonRow<quint32> m_pendingElements;
    JsonRow<quint64> m_byHash; // a large object's keys: hash (high half), member (low half)
    struct Span
    {
        quint32 node;
        quint32 begin;
        quint32 end;
        int levels;
    };
    quint64 m_keyComparisons = 0;
    bool m_leftToQt = false;
    int m_deepest = 0; // of the containers read so far in the one being read
    std::vector<Span> m_shallowSpans; // containers at depth 0 and 1
    std::vector<Span> m_qtOrderSpans; // objects marked qtOrder, in node order
};
