// MappedGuard: a mapped file that another program shortens reads as zero bytes past its new end and is
// reported, scope by scope, instead of ending the process with a bus error.
#include "support/MappedGuard.h"

#include "common/TestEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

// A read the compiler cannot drop or move.
char ReadAt(const char *mapping, size_t at)
{
    return *static_cast<const volatile char *>(mapping + at);
}

} // namespace

TEST(MappedGuard, ShortenedFileReadsZerosAndIsReportedByItsOwnScope)
{
    MappedGuard::Install();
    TestEnv::TempDir dir;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t size = 4 * page;
    const std::string outerPath = dir.file("outer"), innerPath = dir.file("inner");
    ASSERT_TRUE(TestEnv::WriteFile(outerPath, std::string(size, 'o')));
    ASSERT_TRUE(TestEnv::WriteFile(innerPath, std::string(size, 'i')));
    auto map = [&](const std::string &path) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        void *mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        return mapping == MAP_FAILED ? nullptr : static_cast<const char *>(mapping);
    };
    const char *outer = map(outerPath);
    const char *inner = map(innerPath);
    ASSERT_TRUE(outer && inner);
    {
        const MappedGuard::Scope outerScope(outer, size);
        ASSERT_EQ(::truncate(outerPath.c_str(), 100), 0);
        EXPECT_EQ(ReadAt(outer, 10), 'o'); // before the cut
        EXPECT_FALSE(outerScope.Shortened());
        {
            // A scope of its own hides the outer one and starts unshortened.
            const MappedGuard::Scope innerScope(inner, size);
            EXPECT_EQ(ReadAt(inner, 3 * page), 'i');
            EXPECT_FALSE(innerScope.Shortened());
        }
        EXPECT_EQ(ReadAt(outer, 2 * page + 1), '\0');
        EXPECT_TRUE(outerScope.Shortened());
        EXPECT_EQ(ReadAt(outer, 3 * page), '\0'); // the rest of the range is zero too
        {
            const MappedGuard::Scope innerScope(inner, size);
            EXPECT_FALSE(innerScope.Shortened());
        }
        EXPECT_TRUE(outerScope.Shortened()) << "restored when the inner scope ends";
    }
    ::munmap(const_cast<char *>(outer), size);
    ::munmap(const_cast<char *>(inner), size);
}
