#pragma once

#include <map>
#include <string>

namespace ZandrivelCore {

// Named text settings shared by the frameworks of one engine and read by the
// data bases of its map-data sets (UTF-8 keys and values).
using SettingDictionary = std::map<std::string, std::string>;

} // namespace ZandrivelCore
