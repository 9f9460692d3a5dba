#include "mapdata/routes/Turn.h"

#include "foundation/io/OutputStream.h"

#include <iterator>
#include <string>

#include <fmt/format.h>

namespace ZandrivelCore {

const char* TurnTypeWord(TurnType type) noexcept {
    static constexpr const char* KWords[] = {"none",   "ahead",      "bear-right", "right",    "sharp-right",
                                             "around", "sharp-left", "left",       "bear-left"};
    const uint32_t index = uint32_t(type);
    return index < std::size(KWords) ? KWords[index] : "unknown";
}

const char* RoundaboutStateWord(RoundaboutState state) noexcept {
    static constexpr const char* KWords[] = {"none", "enter", "continue", "exit"};
    const uint32_t index = uint32_t(state);
    return index < std::size(KWords) ? KWords[index] : "unknown";
}

void Turn::WriteXml(OutputStream& stream) const {
    if (Type == TurnType::None)
        return;
    const std::string roundabout =
        Roundabout == RoundaboutState::None ? "" : fmt::format(" roundabout='{}'", RoundaboutStateWord(Roundabout));
    const std::string exit = ExitNumber == 0 ? "" : fmt::format(" exit='{}'", ExitNumber);
    const std::string text = fmt::format("<turn type='{}'{}{} angle='{}'{}/>\n", TurnTypeWord(Type),
                                         IsContinue ? " continue='yes'" : "", roundabout, TurnAngle, exit);
    stream.Write(text.data(), text.size());
}

} // namespace ZandrivelCore
