/*
 * Checks the XML escaping of WriteXmlText and the way FileOutputStream saves a file. The old
 * contents stay in place until Finish, or a destruction without an exception, puts the new ones
 * there; a failed save leaves the old file and no temporary one. The file tests therefore compare
 * both what a path holds and how many files its directory has. Links, permissions and read-only
 * files are expected to behave as if the file were written directly.
 */
#include "foundation/io/OutputStream.h"

#include "foundation/core/Result.h"
#include "support/StreamTestSupport.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

namespace fs = std::filesystem;

std::string Escaped(const String& text) {
    MemoryOutputStream out;
    out.WriteXmlText(text);
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

TEST(WriteXmlText, EscapesTheFiveSpecialCharacters) {
    struct Case {
        const char* name;
        std::u16string text;
        std::string expected;
    };
    // The input is UTF-16 and the output UTF-8: U+00E9 becomes the two bytes C3 A9, and the
    // surrogate pair of U+1F600 one sequence of four bytes. The case with a zero unit passes the
    // length 3, since a string built from the literal alone would stop at the zero.
    const Case cases[] = {
        {"mixed", u"a<b & c", "a&lt;b &amp; c"},
        {"quotes", u"say \"hi\" it's", "say &quot;hi&quot; it&apos;s"},
        {"only specials", u"'\"<>&", "&apos;&quot;&lt;&gt;&amp;"},
        {"empty", u"", ""},
        {"non-ASCII and line breaks kept", u"\u00E9\n\U0001F600>", "\xC3\xA9\n\xF0\x9F\x98\x80&gt;"},
        {"zero unit dropped", std::u16string(u"a\0b", 3), "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Escaped(String(c.text)), c.expected);
    }
}

TEST(MemoryOutputStream, WritingNothingChangesNothing) {
    MemoryOutputStream out;
    out.Write("ab", 2);
    // A null pointer is accepted when the length is zero.
    out.Write(nullptr, 0);
    EXPECT_EQ(out.Bytes().size(), 2u);
}

// Gives each test an empty directory named after it, so that FileCount sees only what the test and
// its stream created.
class FileOutputStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_directory =
            fs::path(ZC_BINARY_DIR) / "output-stream" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Nothing is removed after a test, so files of an earlier run may still be here and would
        // spoil FileCount.
        fs::remove_all(m_directory);
        fs::create_directories(m_directory);
    }
    std::string PathOf(const char* name) const { return (m_directory / name).string(); }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The unnamed ofstream is destroyed at the end of the statement, so the text is in the file
    // before Put returns.
    static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // The {} is a default directory_iterator, which is the end iterator, so the distance is the
    // number of entries.
    size_t FileCount() const { return size_t(std::distance(fs::directory_iterator(m_directory), {})); }

    fs::path m_directory;
};

TEST_F(FileOutputStreamTest, FinishReplacesTheFileWhole) {
    std::string path = PathOf("saved");
    Put(path, "old contents that are longer");
    FileOutputStream out(path);
    out.Write("new", 3);
    EXPECT_EQ(Contents(path), "old contents that are longer") << "nothing changes before Finish";
    out.Finish();
    EXPECT_EQ(Contents(path), "new");
    EXPECT_EQ(FileCount(), 1u);
    // A finished stream refuses more data, while a second Finish is harmless and leaves the file
    // as it was.
    EXPECT_EQ(ResultOf([&] { out.Write("more", 4); }), Result::InvalidArgument);
    out.Finish();
    EXPECT_EQ(Contents(path), "new");
}

TEST_F(FileOutputStreamTest, DestructionWithoutFinishStillSaves) {
    std::string path = PathOf("saved");
    {
        // The block is left without an exception, which is what lets the destructor save.
        FileOutputStream out(path);
        // The high byte goes first: 0x41424344 becomes the bytes 41 42 43 44, which are ABCD in
        // ASCII.
        out.WriteUint32BigEndian(0x41424344);
    }
    EXPECT_EQ(Contents(path), "ABCD");
}

TEST_F(FileOutputStreamTest, FailedSaveKeepsTheOldFile) {
    std::string path = PathOf("saved");
    Put(path, "old");
    try {
        FileOutputStream out(path);
        out.Write("partial", 7);
        // The stream is destroyed while this exception unwinds the block; its destructor must then
        // drop the partial data instead of saving it.
        throw std::runtime_error("writer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(FileCount(), 1u) << "the temporary file is removed";
}

TEST_F(FileOutputStreamTest, FullDiskIsReportedAndKeepsTheOldFile) {
    // A file-size limit makes writes fail as a full disk would.
    std::string path = PathOf("saved");
    Put(path, "old");
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with EFBIG instead.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Only the soft limit is lowered, because an ordinary process may raise it again up to the
    // hard one. The 100 blocks of 1,000 bytes below come to 100,000 bytes, well beyond 4,096.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The stream lives inside the lambda, so it is already destroyed when the files are counted.
    uint32_t code = ResultOf([&] {
        FileOutputStream out(path);
        std::string block(1000, 'x');
        for (int i = 0; i < 100; ++i)
            out.Write(block.data(), block.size());
        out.Finish();
    });
    // The limit and the signal handler belong to the whole process, so both are put back before
    // the checks and before any other test writes a file.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(code, Result::System(EFBIG).Code());
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(FileCount(), 1u);
}

TEST_F(FileOutputStreamTest, SymbolicLinkStaysALink) {
    std::string real = PathOf("real");
    std::string link = PathOf("link");
    Put(real, "old");
    // The target is a relative name, resolved from the directory of the link and not from the
    // current directory.
    fs::create_symlink("real", link);
    FileOutputStream out(link);
    out.Write("new", 3);
    out.Finish();
    // A rename onto the path of the link would replace the link by a file; the new contents must
    // go to the file it points to.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(real), "new");
}

TEST_F(FileOutputStreamTest, PermissionsAreThoseOfAPlainSave) {
    std::string existing = PathOf("existing");
    Put(existing, "old");
    ::chmod(existing.c_str(), 0640);
    // Finishing without a write still makes a complete save, which is enough to see the mode the
    // file ends up with.
    FileOutputStream(existing).Finish();
    struct stat status;
    ASSERT_EQ(::stat(existing.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    // The mode of a new file depends on the mask of the process. A plain save asks for 0666, and
    // 022 takes the write bits of group and others away, which leaves 0644. The old mask is put
    // back right after the save.
    mode_t mask = ::umask(022);
    std::string fresh = PathOf("fresh");
    FileOutputStream(fresh).Finish();
    ::umask(mask);
    ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// A plain save is refused on a file the user may not write; renaming a new
// file over it must not get round that.
TEST_F(FileOutputStreamTest, ReadOnlyFileIsRefused) {
    std::string path = PathOf("read-only");
    Put(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // A rename needs write permission on the directory and not on the file, so with this mode a
    // rename alone would succeed.
    ASSERT_EQ(::chmod(m_directory.c_str(), 0777), 0); // only the file is protected
    auto save = [&] {
        return ResultOf([&] {
            FileOutputStream out(path);
            out.Write("new", 3);
            out.Finish();
        });
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(save(), Result::NotFound);
    } else {
        // The superuser may write any file: save as an ordinary user.
        constexpr int Refused = 0, Saved = 1, NoOrdinaryUser = 2;
        // Giving up the superuser's rights cannot be undone, so it happens in a child process. The
        // child answers with its exit code, since a test failure recorded in its own memory would
        // not reach the parent.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group has to change first: after setuid the process no longer has the right to
            // call setgid.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(NoOrdinaryUser);
            ::_exit(save() == Result::NotFound ? Refused : Saved);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit code to read.
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == NoOrdinaryUser)
            GTEST_SKIP() << "cannot switch to an ordinary user here";
        EXPECT_EQ(WEXITSTATUS(status), Refused);
    }
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(FileCount(), 1u);
}

TEST_F(FileOutputStreamTest, BadNames) {
    EXPECT_EQ(ResultOf([] { FileOutputStream out(""); }), Result::InvalidArgument);
    // Opening the stream is enough to fail; no Write or Finish is needed.
    EXPECT_EQ(ResultOf([&] { FileOutputStream out(PathOf("missing/dir/file")); }), Result::NotFound);
}

} // namespace
} // namespace ZandrivelCore
