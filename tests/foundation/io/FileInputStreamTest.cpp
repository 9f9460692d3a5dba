/*
 * Opens the same bytes as simple, memory-mapped and buffered streams and checks that a caller
 * cannot tell them apart by sections, seeks, copies, refused moves or the way the data ends. A
 * file name is first split into a path or descriptor and an optional section; the kind asked for
 * then decides which stream class reads it. Pipes and standard input are read through descriptor
 * names, and there the test must close or restore the descriptors itself, because a stream leaves
 * them open.
 */
#include "foundation/core/Result.h"
#include "foundation/io/BufferedFileInputStream.h"
#include "foundation/io/FileBufferCache.h"
#include "foundation/io/FileSection.h"
#include "foundation/io/MemoryMappedFileInputStream.h"
#include "foundation/io/SimpleFileInputStream.h"
#include "foundation/xml/XmlReader.h"
#include "support/FileTestSupport.h"

#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::RandomBytes;

// A leading colon and a number name a descriptor only if the caller allows that form; otherwise
// ":5" stays a path, while its section is still split off. An offset that is not a number counts
// as 0 without spoiling the length after it, as in "map.zrm,x,7", and one too large is held at
// 2147483647.
TEST(FileNameSpec, Syntax) {
    const struct {
        const char* text;
        FileNameForms forms;
        int descriptor;
        const char* name;
        int64_t offset, length;
    } cases[] = {
        {":5,100,200", FileNameForms::WithDescriptors, 5, "", 100, 200},
        {":5,100,200", FileNameForms::PathsOnly, -1, ":5", 100, 200},
        {":x", FileNameForms::WithDescriptors, -1, ":x", 0, FileNameSpec::ToTheEnd},
        {":", FileNameForms::WithDescriptors, -1, ":", 0, FileNameSpec::ToTheEnd},
        {"map.zrm,10", FileNameForms::PathsOnly, -1, "map.zrm", 10, FileNameSpec::ToTheEnd},
        {"map.zrm,x,7", FileNameForms::PathsOnly, -1, "map.zrm", 0, 7},
        {"a,99999999999,1", FileNameForms::PathsOnly, -1, "a", 2147483647, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FileNameSpec spec(c.text, c.forms);
        EXPECT_EQ(spec.descriptor, c.descriptor);
        EXPECT_EQ(spec.name, c.name);
        EXPECT_EQ(spec.offset, c.offset);
        EXPECT_EQ(spec.length, c.length);
    }
    // A section needs something to be a section of, so an empty name is refused with or without
    // one, and a null name gets the same code.
    EXPECT_EQ(ResultOf([] { FileNameSpec(",10"); }), Result::InvalidArgument);
    EXPECT_EQ(ResultOf([] { FileNameSpec(""); }), Result::InvalidArgument);
    EXPECT_EQ(ResultOf([] { FileNameSpec(nullptr); }), Result::InvalidArgument);
}

// Every file kind, opened by name, as InputStream::Open makes them.
const InputStreamKind FileKinds[] = {InputStreamKind::Simple, InputStreamKind::MemoryMapped,
                                     InputStreamKind::BufferedPrivateCache};

// Passes neither a cache nor a key, so the buffered kind has to manage with a cache of its own.
// Descriptor names work only in tests that ask for them.
std::unique_ptr<InputStream> OpenKind(InputStreamKind kind, const std::string& name,
                                      FileNameForms forms = FileNameForms::PathsOnly) {
    return InputStream::Open(kind, nullptr, String(name), nullptr, forms);
}

class FileInputStreamTest : public Testing::FileTest {};

TEST_F(FileInputStreamTest, SectionsGiveTheSameBytesInEveryKind) {
    Bytes bytes = RandomBytes(1000, 1);
    std::string path = Put("data", bytes);
    // An offset equal to the file size is legal and gives an empty section, so 1000 is accepted
    // here and 1001 is refused below.
    const struct {
        std::string suffix;
        size_t offset, length;
    } cases[] = {
        {"", 0, 1000},          {",10", 10, 990},   {",0,10", 0, 10},
        {",100,200", 100, 200}, {",1000", 1000, 0}, {",1000,0", 1000, 0},
    };
    for (InputStreamKind kind : FileKinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " section '" << c.suffix << "'");
            auto stream = OpenKind(kind, path + c.suffix);
            EXPECT_EQ(stream->Length(), int64_t(c.length));
            EXPECT_EQ(stream->FileName(), path + c.suffix);
            Bytes expected(bytes.begin() + ptrdiff_t(c.offset), bytes.begin() + ptrdiff_t(c.offset + c.length));
            EXPECT_EQ(Testing::ReadAll(*stream), expected);
            EXPECT_TRUE(stream->EndOfData());
        }
        SCOPED_TRACE(int(kind));
        EXPECT_EQ(ResultOf([&] { OpenKind(kind, path + ",1001"); }), Result::InvalidArgument);
        // 10 + 991 is 1001, one byte past the end. A section that does not fit is refused, not
        // shortened.
        EXPECT_EQ(ResultOf([&] { OpenKind(kind, path + ",10,991"); }), Result::InvalidArgument);
        EXPECT_EQ(ResultOf([&] { OpenKind(kind, path + ",10,-1"); }), Result::InvalidArgument);
        EXPECT_EQ(ResultOf([&] { OpenKind(kind, PathOf("missing")); }), Result::NotFound);
        EXPECT_EQ(ResultOf([&] { OpenKind(kind, ""); }), Result::InvalidArgument);
    }
}

TEST_F(FileInputStreamTest, KindsAgreeOnSeeksValuesAndCopies) {
    Bytes bytes = RandomBytes(200000, 2);
    std::string path = Put("data", bytes);
    std::vector<std::unique_ptr<InputStream>> streams;
    for (InputStreamKind kind : FileKinds)
        streams.push_back(OpenKind(kind, path));
    // A fourth stream with a tiny buffer makes most of the random seeks land outside what it
    // holds, so its refilling is tested against the other kinds.
    streams.push_back(std::make_unique<SimpleFileInputStream>(path, 1)); // smallest buffer: 1024
    std::mt19937 random(3);
    for (int step = 0; step < 300; ++step) {
        // The highest position is 199991, so eight bytes can be read from any of them and no step
        // meets the end of the data.
        int64_t position = int64_t(random() % (bytes.size() - 8));
        uint64_t expected = 0;
        // Builds the value with the first byte highest, so bytes 1 and 2 would give 0x0102.
        for (int i = 0; i < 8; ++i)
            expected = expected << 8 | bytes[size_t(position) + size_t(i)];
        for (auto& stream : streams) {
            stream->Seek(position);
            ASSERT_EQ(uint64_t(stream->ReadUint32BigEndian()) << 32 | stream->ReadUint32BigEndian(), expected)
                << "stream " << (&stream - streams.data()) << " position " << position;
        }
    }
    for (auto& stream : streams) {
        SCOPED_TRACE(&stream - streams.data());
        stream->Seek(5);
        // The copy starts at 0 although the original stands at 5, and reading the copy to its end
        // must not move the original, which then still gives bytes[5].
        auto copy = stream->Copy();
        EXPECT_EQ(copy->Position(), 0);
        EXPECT_EQ(Testing::ReadAll(*copy), bytes);
        EXPECT_EQ(stream->ReadByte(), bytes[5]);
        EXPECT_EQ(ResultOf([&] { stream->Seek(-1); }), Result::InvalidArgument);
    }
}

TEST_F(FileInputStreamTest, BufferedChunksFollowTheBlocks) {
    std::string path = Put("data", RandomBytes(100000, 4));
    auto stream = OpenKind(InputStreamKind::BufferedPrivateCache, path);
    const uint8_t* data;
    size_t length;
    // A chunk stops at the end of its block: 100000 bytes come as 65536, then the remaining 34464,
    // then an empty chunk at the end.
    for (size_t expected : {65536u, 34464u, 0u}) {
        stream->Read(data, length);
        EXPECT_EQ(length, expected);
    }
    EXPECT_TRUE(stream->EndOfData());
    EXPECT_EQ(ResultOf([&] { stream->ReadByte(); }), Result::Success);
    EXPECT_EQ(ResultOf([&] { stream->ReadUint16BigEndian(); }), Result::EndOfData);
}

TEST_F(FileInputStreamTest, RefusedMovesLeaveEveryFileKindAsItWas) {
    std::string path = Put("data", Testing::Counting(10));
    for (InputStreamKind kind : FileKinds) {
        SCOPED_TRACE(int(kind));
        // Takes a way to open the stream, not an open one, so the helper can start from a fresh
        // stream whenever it needs to.
        Testing::ExpectRefusedMovesLeaveTheStream([&] { return OpenKind(kind, path); });
    }
}

// A pipe holding the bytes, its writing end closed: read as standard input is.
int PipeWith(const Bytes& content) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    // Everything is written before anyone reads, so the content must fit into the pipe's buffer; a
    // larger one would block here for good. The largest used in these tests is 5000 bytes.
    EXPECT_EQ(::write(ends[1], content.data(), content.size()), ssize_t(content.size()));
    ::close(ends[1]);
    // The caller owns the reading end and must close it.
    return ends[0];
}

// Readers meet the end of the data the same way whatever the kind: a short
// count from ReadBytes, an empty chunk from Read, 0 from ReadByte, and
// Result::EndOfData only from the value readers.
TEST_F(FileInputStreamTest, EveryKindEndsItsDataTheSameWay) {
    std::vector<int> pipes;
    // Gives a name and an opening function for each kind. The functions outlive this call, so they
    // hold the path and bytes by value; the memory stream is given a bare pointer, and the shared
    // bytes in its function keep that valid.
    auto openers = [&](size_t size) {
        const Bytes bytes = Testing::Counting(size);
        std::string path = Put("data" + std::to_string(size), bytes);
        auto memory = std::make_shared<Bytes>(bytes);
        return std::vector<std::pair<std::string, std::function<std::unique_ptr<InputStream>()>>>{
            {"memory",
             [memory]() -> std::unique_ptr<InputStream> {
                 return std::make_unique<MemoryInputStream>(memory->data(), memory->size());
             }},
            {"simple", [path] { return OpenKind(InputStreamKind::Simple, path); }},
            {"memory-mapped", [path] { return OpenKind(InputStreamKind::MemoryMapped, path); }},
            {"buffered", [path] { return OpenKind(InputStreamKind::BufferedPrivateCache, path); }},
            {"pipe",
             [&pipes, bytes] {
                 // A pipe gives its bytes only once, so each opening makes a new one. Its
                 // descriptor is noted here to be closed after the streams are gone.
                 pipes.push_back(PipeWith(bytes));
                 return OpenKind(InputStreamKind::Simple, ":" + std::to_string(pipes.back()),
                                 FileNameForms::WithDescriptors);
             }},
        };
    };
    for (size_t size : {size_t(0), size_t(10)}) {
        for (const auto& [name, open] : openers(size)) {
            SCOPED_TRACE(testing::Message() << name << " of " << size << " bytes");
            std::unique_ptr<InputStream> stream = open();
            // Five bytes more than the data holds, so the read has to run into the end.
            Bytes all(size + 5);
            size_t copied = 0;
            EXPECT_EQ(ResultOf([&] { copied = stream->ReadBytes(all.data(), all.size()); }), Result::Success);
            EXPECT_EQ(copied, size) << "a short count, not a failure";
            // A wrong count does not stop the test, so the smaller of the two keeps the range
            // inside the buffer.
            EXPECT_EQ(Bytes(all.begin(), all.begin() + ptrdiff_t(std::min(copied, size))), Testing::Counting(size));
            EXPECT_TRUE(stream->EndOfData());
            for (int again = 0; again < 2; ++again) {
                SCOPED_TRACE(again ? "once more" : "first time at the end");
                // 99 here and in length below shows that the call really stored its result and did
                // not just leave the variable alone.
                uint8_t byte = 99;
                EXPECT_EQ(ResultOf([&] { byte = stream->ReadByte(); }), Result::Success);
                EXPECT_EQ(byte, 0);
                const uint8_t* data = nullptr;
                size_t length = 99;
                EXPECT_EQ(ResultOf([&] { stream->Read(data, length); }), Result::Success);
                EXPECT_EQ(length, 0u);
                EXPECT_EQ(ResultOf([&] { copied = stream->ReadBytes(all.data(), 4); }), Result::Success);
                EXPECT_EQ(copied, 0u);
                EXPECT_EQ(ResultOf([&] { stream->ReadUint16BigEndian(); }), Result::EndOfData);
                // Neither the empty reads nor the refused value read may move the position.
                EXPECT_EQ(stream->Position(), int64_t(size));
            }
        }
    }
    for (int pipe : pipes)
        ::close(pipe);
}

TEST_F(FileInputStreamTest, LengthsBeyondFourGigabytes) {
    std::string path = PathOf("sparse");
    {
        int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(descriptor, 0);
        // Extends the file without writing data, so it takes hardly any disk space and reads as
        // zeros. The cast comes before the shift because 5 << 30 does not fit into an int.
        ASSERT_EQ(::ftruncate(descriptor, (int64_t(5) << 30) + 3), 0);
        ::close(descriptor);
    }
    for (InputStreamKind kind : {InputStreamKind::Simple, InputStreamKind::BufferedPrivateCache}) {
        auto stream = OpenKind(kind, path);
        // A length cut to 32 bits would show up here as 1 GiB + 3.
        EXPECT_EQ(stream->Length(), (int64_t(5) << 30) + 3);
        stream->Seek(int64_t(5) << 30);
        EXPECT_EQ(stream->ReadByte(), 0);
    }
}

// A descriptor named in a file name stays the caller's: the stream reads a
// duplicate at explicit offsets and closes only that.
TEST_F(FileInputStreamTest, DescriptorNamesLeaveTheCallersDescriptorAlone) {
    Bytes bytes = RandomBytes(1000, 5);
    std::string path = Put("data", bytes);
    int descriptor = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    std::string name = ":" + std::to_string(descriptor) + ",100,200";
    Bytes expected(bytes.begin() + 100, bytes.begin() + 300);
    for (InputStreamKind kind : FileKinds) {
        SCOPED_TRACE(int(kind));
        {
            auto stream = OpenKind(kind, name, FileNameForms::WithDescriptors);
            auto copy = stream->Copy();
            // Interleaved reads of a stream and its copy must not disturb each other.
            EXPECT_EQ(copy->ReadByte(), expected[0]);
            // The whole stream is read between the copy's first byte and its rest. With one shared
            // position the copy would find nothing left.
            EXPECT_EQ(Testing::ReadAll(*stream), expected);
            Bytes rest = Testing::ReadAll(*copy);
            EXPECT_EQ(rest, Bytes(expected.begin() + 1, expected.end()));
        }
        // F_GETFD gives the descriptor's flags, 0 for one opened like this, and -1 if the
        // descriptor had been closed.
        EXPECT_EQ(::fcntl(descriptor, F_GETFD), 0) << "still open";
        // Asks for the offset without moving it. A duplicate shares its offset with the original,
        // so ordinary reads through it would have shown here.
        EXPECT_EQ(::lseek(descriptor, 0, SEEK_CUR), 0) << "offset untouched";
    }
    // Names from documents cannot reach an open descriptor.
    EXPECT_EQ(ResultOf([&] { OpenKind(InputStreamKind::Simple, ":" + std::to_string(descriptor)); }), Result::NotFound);
    // Relies on descriptor 999 not being open in the test process.
    EXPECT_EQ(ResultOf([&] { OpenKind(InputStreamKind::Simple, ":999", FileNameForms::WithDescriptors); }),
              Result::NotFound);
    ::close(descriptor);
}

TEST_F(FileInputStreamTest, PipesAndStandardInputAreReadAsTheyCome) {
    Bytes bytes = RandomBytes(5000, 6);
    int pipe = PipeWith(bytes);
    {
        auto stream = OpenKind(InputStreamKind::Simple, ":" + std::to_string(pipe), FileNameForms::WithDescriptors);
        // A pipe has no length to report. The refused question must not use up any data, since the
        // whole content is still expected afterwards.
        EXPECT_EQ(ResultOf([&] { stream->Length(); }), Result::Unimplemented);
        EXPECT_EQ(Testing::ReadAll(*stream), bytes);
    }
    EXPECT_EQ(::fcntl(pipe, F_GETFD), 0);
    ::close(pipe);

    // Standard input belongs to the whole process, so it is kept here and put back below for the
    // tests that follow.
    int savedInput = ::dup(STDIN_FILENO);
    int input = PipeWith(bytes);
    ::dup2(input, STDIN_FILENO);
    ::close(input);
    {
        SimpleFileInputStream stream("-", 1024, FileNameForms::WithDescriptors);
        EXPECT_EQ(Testing::ReadAll(stream), bytes);
        EXPECT_EQ(ResultOf([&] { stream.Length(); }), Result::Unimplemented);
    }
    EXPECT_EQ(::fcntl(STDIN_FILENO, F_GETFD), 0) << "standard input stays open";
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    // Without descriptor forms "-" is an ordinary path, so this relies on the working directory
    // having no file of that name.
    EXPECT_EQ(ResultOf([] { SimpleFileInputStream("-", 1024); }), Result::NotFound) << "a plain name otherwise";
}

TEST_F(FileInputStreamTest, OpenChoosesTheKind) {
    std::string path = Put("data", RandomBytes(100, 7));
    int descriptor = ::open(path.c_str(), O_RDONLY);
    const std::string key = "a key of sixteen";
    const struct {
        InputStreamKind kind;
        std::string name;
        const std::string* key;
        const char* expected;
    } cases[] = {
        {InputStreamKind::Simple, path, nullptr, "simple"},
        {InputStreamKind::MemoryMapped, path, nullptr, "mapped"},
        {InputStreamKind::BufferedPrivateCache, path, nullptr, "buffered"},
        {InputStreamKind::BufferedSharedCache, path, nullptr, "buffered"},
        {InputStreamKind(9), path, nullptr, "buffered"},
        {InputStreamKind::Simple, ":" + std::to_string(descriptor), nullptr, "buffered"},
    };
    auto cache = std::make_shared<FileBufferCache>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = InputStream::Open(c.kind, cache, String(c.name), c.key, FileNameForms::WithDescriptors);
        // The class behind the returned pointer is the only sign of the choice made; a class not
        // listed here gives "?" and fails the comparison.
        std::string kind = dynamic_cast<SimpleFileInputStream*>(stream.get())         ? "simple"
                           : dynamic_cast<MemoryMappedFileInputStream*>(stream.get()) ? "mapped"
                           : dynamic_cast<BufferedFileInputStream*>(stream.get())     ? "buffered"
                                                                                      : "?";
        EXPECT_EQ(kind, c.expected);
    }
    // A key always deciphers, whatever the kind: this file has no header.
    EXPECT_EQ(ResultOf([&] { InputStream::Open(InputStreamKind::MemoryMapped, cache, String(path), &key); }),
              Result::Unimplemented);
    ::close(descriptor);
}

TEST_F(FileInputStreamTest, ReportingConstructorAndFileExists) {
    std::string path = Put("data", {1, 2, 3});
    // Starts at a value that is not expected below, so success has to be written to it as well as
    // failure.
    uint32_t code = 99;
    EXPECT_NE(SimpleFileInputStream::New(code, path, 64), nullptr);
    EXPECT_EQ(code, Result::Success);
    EXPECT_EQ(SimpleFileInputStream::New(code, PathOf("missing"), 64), nullptr);
    EXPECT_EQ(code, Result::NotFound);
    EXPECT_TRUE(FileExists(path));
    EXPECT_FALSE(FileExists(PathOf("missing")));
}

TEST_F(FileInputStreamTest, EmptyFileIsAnXmlDocumentWithoutElements) {
    std::string path = Put("empty.xml", {});
    SimpleFileInputStream stream(path, 1024);
    Sax::CXmlReader reader;
    // Opening an empty file succeeds and reaching its end is no stream failure, so the code
    // expected here is one that the parser reports.
    EXPECT_EQ(ResultOf([&] { reader.Parse(stream); }), Result::Xml(3, 1, 0).Code());
}

} // namespace
} // namespace ZandrivelCore
