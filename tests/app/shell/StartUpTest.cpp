/*
 * Checks how the soft limit for open files is computed and then applied to the running process,
 * and that Qt finds a system font.
 */
#include "shell/Application.h"

#include <sys/resource.h>

#include <QFontDatabase>
#include <QStringList>

#include <gtest/gtest.h>

TEST(OpenFileLimit, RaisedToTheWantedCountWithinTheHardLimit) {
    struct Case {
        const char* name;
        uint64_t soft, hard, expected;
    };
    // The wanted count is 8192, capped by the hard limit: soft 1024 under hard 4096 gives 4096,
    // while soft 10000 is already past 8192 and stays.
    const Case cases[] = {
        {"hard limit below the wanted count", 1024, 4096, 4096},
        {"hard limit above", 1024, 1048576, 8192},
        {"no hard limit", 1024, uint64_t(RLIM_INFINITY), 8192},
        {"a higher soft limit is never lowered", 10000, 1048576, 10000},
        {"already there", 8192, 8192, 8192},
        {"unlimited soft limit stays", uint64_t(RLIM_INFINITY), uint64_t(RLIM_INFINITY), uint64_t(RLIM_INFINITY)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RaisedOpenFileLimit(c.soft, c.hard), c.expected);
    }
}

TEST(OpenFileLimit, ProcessLimitIsRaised) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    // Only the soft limit drops, because an unprivileged process cannot raise its hard limit
    // again.
    lowered.rlim_cur = std::min<rlim_t>(256, before.rlim_max);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    RaiseOpenFileLimit();
    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    // The limit belongs to the whole process, so it is put back for the tests that follow.
    setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(after.rlim_cur, std::min<rlim_t>(8192, before.rlim_max));
    EXPECT_EQ(after.rlim_max, before.rlim_max);
}

TEST(Fonts, QtFindsTheSystemFonts) {
    // The engine's UTF-16 expat and fontconfig's 8-bit expat export the same
    // names; when the engine's were visible to fontconfig, it read no
    // configuration and Qt found no fonts at all.
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")));
}
