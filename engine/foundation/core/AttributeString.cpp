#include "foundation/core/String.h"

namespace ZandrivelCore {

namespace {

size_t NextZero(const char16_t* data, size_t from, size_t length) noexcept {
    while (from < length && data[from] != 0)
        ++from;
    return from;
}

size_t KeyEnd(const char16_t* data, size_t from, size_t length) noexcept {
    while (from < length && data[from] != 0 && data[from] != u'=')
        ++from;
    return from;
}

} // namespace

MString::AttributePlace MString::FindAttribute(const MString& key) const noexcept {
    const char16_t* data = Data();
    size_t length = m_length;
    size_t keyLength = key.Length();
    if (keyLength == 0)
        return {0, 0, NextZero(data, 0, length)};
    for (size_t position = NextZero(data, 0, length); position < length;) {
        size_t keyStart = position + 1;
        size_t keyEnd = KeyEnd(data, keyStart, length);
        size_t partEnd = NextZero(data, keyEnd, length);
        if (keyEnd - keyStart == keyLength && Text(data + keyStart, keyLength).Equals(key)) {
            size_t valueStart = keyEnd < length && data[keyEnd] == u'=' ? keyEnd + 1 : keyEnd;
            return {keyStart, valueStart, partEnd};
        }
        position = partEnd;
    }
    // A string too short for a zero unit, the key, "=" and a value reports a
    // missing key at position 0; it is still searched, because a part with the
    // key and an empty value fits and must be found to be filled in or removed.
    if (length >= 3 && length < keyLength + 3)
        return {0, 0, 0};
    return {length, length, length};
}

Text MString::Attribute(const MString& key) const noexcept {
    AttributePlace place = FindAttribute(key);
    return Mid(place.valueStart, place.partEnd - place.valueStart);
}

Text MString::GetAttribute(const MString& key) const noexcept { return Attribute(key); }

void MString::SetAttribute(const MString& key, const MString& value) {
    if (!Writable())
        return;
    AttributePlace place = FindAttribute(key);
    bool found = place.keyStart < place.partEnd;
    if (value.Empty()) {
        if (found)
            Replace(key.Empty() ? 0 : place.keyStart - 1, place.partEnd, u"", 0);
        return;
    }
    if (place.valueStart < place.partEnd || key.Empty()) {
        Replace(place.valueStart, place.partEnd, value.Data(), value.Length());
        return;
    }
    // Built apart first: key or value may be views into this string.
    String part;
    if (found) {
        // The first part with the key has an empty value: look-ups stop there, so
        // it is filled in place rather than shadowing a new part behind it.
        if (place.valueStart == place.keyStart + key.Length())
            part.AppendChar(u'=');
        part.Append(value);
        Replace(place.partEnd, place.partEnd, part.Data(), part.Length());
        return;
    }
    part.AppendChar(0);
    part.Append(key);
    part.AppendChar(u'=');
    part.Append(value);
    Append(part);
}

bool MString::NextAttribute(size_t& position, Text& key, Text& value) const noexcept {
    key = Text();
    value = Text();
    size_t length = m_length;
    if (position >= length)
        return false;
    const char16_t* data = Data();
    size_t partEnd = 0;
    if (position == 0) {
        partEnd = NextZero(data, 0, length);
        value = Mid(0, partEnd);
    } else {
        size_t keyEnd = KeyEnd(data, position, length);
        partEnd = NextZero(data, keyEnd, length);
        key = Mid(position, keyEnd - position);
        if (keyEnd < length && data[keyEnd] == u'=')
            value = Mid(keyEnd + 1, partEnd - keyEnd - 1);
    }
    position = partEnd < length ? partEnd + 1 : length;
    return true;
}

} // namespace ZandrivelCore
