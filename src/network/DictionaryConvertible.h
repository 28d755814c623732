#pragma once

#include <QMap>

// A value that can be written out as a dictionary of KeyType to ValueType.
template <typename KeyType, typename ValueType, typename Dictionary = QMap<KeyType, ValueType>>
class DictionaryConvertible
{
public:
    using Key = KeyType;
    using Value = ValueType;
    virtual ~DictionaryConvertible() = default;
    [[nodiscard]] virtual Dictionary toDictionary() const = 0;

protected:
    DictionaryConvertible() = default;
    DictionaryConvertible(const DictionaryConvertible &) = default;
    DictionaryConvertible &operator=(const DictionaryConvertible &) = default;
};
