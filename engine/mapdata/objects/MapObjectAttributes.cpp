/*
 * Looks up a map object's attributes by name, by language or from a list of alternatives. The text
 * lookups all go through StringAttribute to the object's attribute store and fall back step by
 * step; an empty Text means that nothing was found.
 */
#include "graphics/text/Font.h"
#include "mapdata/objects/MapObject.h"

#include <string_view>

namespace ZandrivelCore {

Text MapObject::StringAttribute(const MString& name) const { return StringAttributes().Attribute(name); }

bool MapObject::NextStringAttribute(size_t& position, Text& name, Text& value) const {
    return StringAttributes().NextAttribute(position, name, value);
}

double MapObject::NumericAttribute(const MString& name) const { return StringAttribute(name).ToDistance(); }

double MapObject::TopHeight() const { return NumericAttribute(Text(u"_t")); }

double MapObject::BottomHeight() const { return NumericAttribute(Text(u"_b")); }

Text MapObject::StringAttributeForLanguage(const MString& name, const char* language) const {
    if (!language || !*language)
        return StringAttribute(name);
    // An empty name asks for the label, whose translations have keys beginning "name:". For de-CH
    // the order is "name:de-CH", "name:de", then the label itself.
    String key;
    if (name.Empty())
        key.Set("name");
    else
        key.Set(name);
    key.AppendChar(u':');
    const size_t languageStart = key.Length();
    key.Append(std::string_view(language));
    Text value = StringAttribute(key);
    if (!value.Empty())
        return value;
    // de-CH and deu both fall back to de.
    if (key.Length() - languageStart > 2) {
        key.SetLength(languageStart + 2);
        value = StringAttribute(key);
        if (!value.Empty())
            return value;
    }
    return StringAttribute(name);
}

Text MapObject::StringAttributeFromList(const MString& list, const MString& defaultName, Font* font) const {
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < list.Length() && list[end] != u';')
            ++end;
        const Text item = list.Mid(start, end - start);
        Text value;
        if (!item.Empty()) {
            value = StringAttribute(item);
        } else {
            // An empty item, such as the one after the semicolon in "ref;", stands for the default
            // name and then the label. An empty list is one such item.
            value = StringAttribute(defaultName);
            if (value.Empty())
                value = Label();
        }
        // With a font, text it cannot render counts as missing and the next item is tried.
        if (!value.Empty() && (!font || font->CanRenderText(value)))
            return value;
        if (end == list.Length())
            return Text();
        start = end + 1;
    }
}

} // namespace ZandrivelCore
