#pragma once

#include <cstdint>
#include <string>

namespace ZandrivelCore {

// The engine's error value: one 32-bit code, 0 for success. Thrown by value and
// caught by reference; deliberately not a std::exception so that handlers of
// standard exceptions never swallow it.
class Result {
public:
    enum : uint32_t {
        Success = 0,
        General = 1,
        NoMemory = 2,
        EndOfData = 3,
        UnmodifiableText = 4,
        TextTruncated = 5,
        NotFound = 6,
        Unimplemented = 7,
        InvalidOutline = 8,
        IoError = 9,
        Corrupt = 10,
        UnknownDataFormat = 11,
        NoInverse = 12,
        ProjectionOverflow = 13,
        Cancel = 14,
        InvalidArgument = 15,
        UnsupportedVersion = 16,
        FixedPointOverflow = 17,
        Overlap = 18,
        ParallelLines = 19,
        TextTooLongForPath = 20,
        TurnTooTightForText = 21,
        NoPalette = 22,
        Duplicate = 23,
        NoProjection = 24,
        PaletteFull = 25,
        InvalidDashArray = 26,
        NoCentralPath = 27,
        NoRoute = 28,
        ZoomLimitReached = 29,
        AlreadyProjected = 30,
        ConditionsTooDeep = 31,
        NullFont = 32,
        InternetIoError = 33,
        DivideByZero = 34,
        TransformFailed = 35,
        PngReadFailed = 36,
        JpegReadFailed = 37,
        NoIntersection = 38,
        Interrupted = 39,
        Incompatible = 40,
        KeyTooShort = 41,
        NoKey = 42,
        EmergencyMessage = 43,
        AlertMessage = 44,
        CriticalMessage = 45,
        ErrorMessage = 46,
        WarningMessage = 47,
        NoticeMessage = 48,
        InformationMessage = 49,
        DebugMessage = 50,
        NotNavigating = 51,
        NoFramework = 52,
        FrameworkExists = 53,
        NotTransliterable = 54,
        PngWriteFailed = 55,
        ReadOnlyMap = 56,
        ProjectionError = 57,
        NoRoadNearStart = 59,
        NoRoadNearEnd = 60,
        NotConnected = 61,
        UnsupportedXmlFeature = 62,
        MapNotFound = 63,
        FontNotFound = 64,
        StyleSheetNotFound = 65,
        RouteAttributeOnNonRoute = 66,
        NonRouteAttributeOnRoute = 67,
        NoRouteData = 68,
        TooManyFonts = 69,
        TooManyBoxStyles = 70,
        NoRoadNearPoint = 71,
        RouteOutsideMap = 72,
        MapAlreadyLoaded = 73,
        TrafficRouteNotMatched = 74,
        VariableNotAllowed = 75,

        // Ranges carrying data in their low bits.
        XmlErrorBase = 0x10000000,
        XmlErrorLast = 0x2AFFFFFF,
        SqliteErrorBase = 0x30000000,
        SystemErrorBase = 0x40000000,
    };

    constexpr Result(uint32_t code) noexcept : m_code(code) {}

    constexpr uint32_t Code() const noexcept { return m_code; }

    // An XML parse error: the line keeps 16 bits and the column only 8.
    static constexpr Result Xml(uint32_t xmlError, uint32_t line, uint32_t column) noexcept {
        return Result(XmlErrorBase + (xmlError << 24) + ((column & 0xFF) << 16) + (line & 0xFFFF));
    }
    static constexpr Result Sqlite(int sqliteCode) noexcept {
        return Result(SqliteErrorBase + (uint32_t(sqliteCode) & 0xFFFF));
    }
    static constexpr Result System(int errnoValue) noexcept {
        return Result(SystemErrorBase + (uint32_t(errnoValue) & 0xFFFF));
    }

private:
    uint32_t m_code;
};

// An English message for any code; never fails and accepts every value.
std::string ErrorMessage(uint32_t code);

// The boundary rule: runs the operation and turns what it throws into a code.
// A Result gives its code, running out of memory Result::NoMemory, anything
// else Result::General.
template <typename Operation>
uint32_t ResultOf(Operation&& operation) noexcept;

// Throws the system-error Result for the current errno.
[[noreturn]] void ThrowSystemError();

} // namespace ZandrivelCore

#include <new>

template <typename Operation>
uint32_t ZandrivelCore::ResultOf(Operation&& operation) noexcept {
    try {
        operation();
        return Result::Success;
    } catch (const Result& result) {
        return result.Code();
    } catch (const std::bad_alloc&) {
        return Result::NoMemory;
    } catch (...) {
        return Result::General;
    }
}
