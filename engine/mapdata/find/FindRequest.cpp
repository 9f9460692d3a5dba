#include "mapdata/find/FindRequest.h"

#include "mapdata/objects/MapObject.h"

namespace ZandrivelCore {

namespace {

bool ValuePasses(const MString& value, const TFindRequest& request) {
    if (request.flags.TestAny(StringMatchFlags::Prefix))
        return value.Compare(request.text, request.flags) == 0;
    return value.Find(request.text, request.flags) != NotFound;
}

// A name ending in "*" stands for every attribute whose name begins with the
// rest, as the text indexes read it: "name:*" is every name of the object in
// every language.
bool NamedValuePasses(const MapObject& object, const String& name, const TFindRequest& request) {
    if (name.Empty() || name[name.Length() - 1] != u'*')
        return ValuePasses(object.StringAttribute(name), request);
    const std::u16string_view stem = name.View().substr(0, name.Length() - 1);
    size_t position = 0;
    Text key;
    Text value;
    while (object.NextStringAttribute(position, key, value)) {
        if (key.View().starts_with(stem) && ValuePasses(value, request))
            return true;
    }
    return false;
}

} // namespace

TFindRequest::TFindRequest() : region(Rect()) {}

bool FindTextMatches(const MapObject& object, const TFindRequest& request) {
    if (!request.attributes.empty()) {
        for (const String& name : request.attributes)
            if (NamedValuePasses(object, name, request))
                return true;
        return false;
    }
    if (object.StringAttributes().Empty())
        return false;
    size_t position = 0;
    Text key;
    Text value;
    while (object.NextStringAttribute(position, key, value))
        if (ValuePasses(value, request))
            return true;
    return false;
}

} // namespace ZandrivelCore
