#pragma once

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZandrivelCore::Fuzz {

// Runs the readers of a stream in the order a program of bytes gives, and
// logs what each gave: the value, or only that it threw (kinds may refuse with
// different codes). Every stream kind over the same bytes must log the same, and
// each step keeps the base contract.
class TStreamProgram {
public:
    explicit TStreamProgram(std::string program) : m_program(std::move(program)) {}

    // The log of running the whole program on the stream.
    std::vector<uint64_t> Run(InputStream& stream) const {
        std::vector<uint64_t> log;
        TInput steps(reinterpret_cast<const uint8_t*>(m_program.data()), m_program.size());
        while (steps.Left()) {
            const int64_t before = stream.Position();
            const uint8_t step = steps.Byte();
            uint64_t value = 0;
            const uint32_t code = ResultOf([&] { value = Step(stream, step, steps); });
            log.push_back(code ? KThrew : value);
            const int64_t after = stream.Position();
            if (code) {
                if (Moves(step))
                    Require(after == before, "a refused seek or skip leaves the position as it was");
                Require(!NeverThrows(step), "ReadByte, ReadBytes and Read give what there is at the end");
            }
            Require(after >= 0 && after <= stream.Length(), "the position stays inside the data");
        }
        return log;
    }

private:
    static constexpr uint64_t KThrew = 0xDEAD'0000'0000'0000;
    // Bytes one step may ask for; bounds the allocation of a string read.
    static constexpr size_t KMaxStepBytes = 4096;

    enum Op : uint8_t {
        ReadByteOp,
        Uint16Big,
        Uint16Little,
        Uint32Big,
        Uint32Little,
        Uint40Big,
        Uint48Big,
        Uint56Big,
        UintOfWidth,
        FloatBig,
        FloatLittle,
        DoubleBig,
        DoubleLittle,
        VarUint32,
        VarUint64,
        VarInt64,
        VarInt32,
        ZeroTerminated,
        ShortUtf8,
        ShortStd,
        VarLengthUtf8,
        VarLengthStd,
        ReadBytesOp,
        ReadOp,
        SeekNear,
        SeekAnywhere,
        SkipNear,
        SkipAnywhere,
        BytesLeftOp,
        CopyOp,
        FourDoubles,
        OpCount
    };

    static bool Moves(uint8_t step) noexcept {
        const uint8_t op = step % OpCount;
        return op == SeekNear || op == SeekAnywhere || op == SkipNear || op == SkipAnywhere;
    }
    static bool NeverThrows(uint8_t step) noexcept {
        const uint8_t op = step % OpCount;
        return op == ReadByteOp || op == ReadBytesOp || op == ReadOp;
    }

    static uint64_t Hash(const uint8_t* bytes, size_t count) noexcept {
        uint64_t hash = 1469598103934665603u;
        for (size_t i = 0; i < count; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211u;
        return hash ^ count;
    }
    static uint64_t Hash(const std::string& bytes) noexcept {
        return Hash(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    static uint64_t Hash(const MString& text) { return Hash(text.ToUtf8()); }

    static uint64_t Step(InputStream& stream, uint8_t step, TInput& steps) {
        switch (step % OpCount) {
            case ReadByteOp:
                return stream.ReadByte();
            case Uint16Big:
                return stream.ReadUint16BigEndian();
            case Uint16Little:
                return stream.ReadUint16LittleEndian();
            case Uint32Big:
                return stream.ReadUint32BigEndian();
            case Uint32Little:
                return stream.ReadUint32LittleEndian();
            case Uint40Big:
                return stream.ReadUint40BigEndian();
            case Uint48Big:
                return stream.ReadUint48BigEndian();
            case Uint56Big:
                return stream.ReadUint56BigEndian();
            case UintOfWidth:
                return stream.ReadUintBigEndian(steps.Byte() % 6);
            case FloatBig:
                return std::bit_cast<uint32_t>(stream.ReadFloatBigEndian());
            case FloatLittle:
                return std::bit_cast<uint32_t>(stream.ReadFloatLittleEndian());
            case DoubleBig:
                return std::bit_cast<uint64_t>(stream.ReadDoubleBigEndian());
            case DoubleLittle:
                return std::bit_cast<uint64_t>(stream.ReadDoubleLittleEndian());
            case VarUint32:
                return stream.ReadVarUint32();
            case VarUint64:
                return stream.ReadVarUint64();
            case VarInt64:
                return uint64_t(stream.ReadVarInt64());
            case VarInt32:
                return uint64_t(int64_t(stream.ReadVarInt32()));
            case ZeroTerminated:
                return Hash(stream.ReadZeroTerminatedString());
            case ShortUtf8: {
                size_t consumed = 0;
                const uint64_t hash = Hash(stream.ReadShortUtf8String(&consumed));
                return hash ^ (uint64_t(consumed) << 48);
            }
            case ShortStd:
                return Hash(stream.ReadShortStdString());
            case VarLengthUtf8:
                return Hash(stream.ReadVarLengthUtf8String());
            case VarLengthStd:
                return Hash(stream.ReadVarLengthStdString());
            case ReadBytesOp: {
                uint8_t buffer[KMaxStepBytes];
                const size_t count = steps.Uint16() % (KMaxStepBytes + 1);
                const size_t copied = stream.ReadBytes(buffer, count);
                Require(copied <= count, "ReadBytes copies at most what was asked");
                return Hash(buffer, copied);
            }
            case ReadOp:
                return ReadOneByteOfChunk(stream);
            case SeekNear:
                stream.Seek(int64_t(int16_t(steps.Uint16())));
                return uint64_t(stream.Position());
            case SeekAnywhere:
                stream.Seek(int64_t(steps.Uint64()));
                return uint64_t(stream.Position());
            case SkipNear:
                stream.Skip(int64_t(int16_t(steps.Uint16())));
                return uint64_t(stream.Position());
            case SkipAnywhere:
                stream.Skip(int64_t(steps.Uint64()));
                return uint64_t(stream.Position());
            case BytesLeftOp: {
                const auto left = stream.BytesLeft();
                if (left)
                    Require(*left <= uint64_t(stream.Length()), "no more bytes left than the length");
                return left ? *left : KThrew - 1;
            }
            case CopyOp: {
                // Copies of file kinds start at the beginning, memory copies where
                // the original stands: read both from the start.
                auto copy = stream.Copy();
                copy->Seek(0);
                uint8_t buffer[16];
                return Hash(buffer, copy->ReadBytes(buffer, sizeof buffer));
            }
            case FourDoubles: {
                const ZandrivelCore::FourDoubles values = ReadFourDoubles(stream);
                return std::bit_cast<uint64_t>(values.values[0]) ^ std::bit_cast<uint64_t>(values.values[3]);
            }
        }
        return 0;
    }

    // Read hands out the rest of a chunk, whose size differs between kinds; to
    // keep the kinds in step only its first byte counts as consumed.
    static uint64_t ReadOneByteOfChunk(InputStream& stream) {
        const int64_t start = stream.Position();
        const uint8_t* data = nullptr;
        size_t length = 0;
        stream.Read(data, length);
        if (length == 0)
            return KThrew - 2;
        const uint64_t first = data[0];
        Keep(data[length - 1]);
        stream.Seek(start + 1);
        return first;
    }

    std::string m_program;
};

// A stream-reader fuzz input: the first byte gives the length of the program of
// reader steps, the rest is the data; and the log of running the program over
// the data in memory, which every other stream kind must reproduce.
struct TStreamProgramInput {
    TStreamProgramInput(const uint8_t* data, size_t size) {
        TInput input(data, size);
        size_t programLength = input.Byte();
        const uint8_t* program = input.Bytes(programLength);
        steps = TStreamProgram(std::string(reinterpret_cast<const char*>(program), programLength));
        dataLength = input.Left();
        bytes = input.Bytes(dataLength);
        MemoryInputStream memory(bytes, dataLength);
        expected = steps.Run(memory);
    }

    TStreamProgram steps{std::string()};
    const uint8_t* bytes = nullptr;
    size_t dataLength = 0;
    std::vector<uint64_t> expected;
};

} // namespace ZandrivelCore::Fuzz
