// The run's temporary work folder: a name that fits a path of 260 characters or
// a failure of its own, and no exception when the random source fails.
#include "engine/work_folder.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <boost/uuid/entropy_error.hpp>

#include <windows.h>

#include <regex>

namespace vt::test {
namespace {

// The system's temporary folder, as TMP names it, for the life of the object.
class TemporaryPath {
public:
    // A folder of `length` characters, its closing backslash included.
    explicit TemporaryPath(std::size_t length) {
        ::GetEnvironmentVariableW(L"TMP", previous_, MAX_PATH);
        path_ = scratch_.path() + L"\\";
        path_.resize(length - 1, L't');
        path_ += L"\\";
        ::SetEnvironmentVariableW(L"TMP", path_.c_str());
    }
    ~TemporaryPath() { ::SetEnvironmentVariableW(L"TMP", previous_); }
    TemporaryPath(const TemporaryPath&) = delete;
    TemporaryPath& operator=(const TemporaryPath&) = delete;

    [[nodiscard]] const std::wstring& path() const noexcept { return path_; }

private:
    ScratchFolder scratch_;
    wchar_t previous_[MAX_PATH] = {};
    std::wstring path_;
};

TEST(WorkFolder, FitsBelowATemporaryPathOf212CharactersAndFailsWithItsOwnTextAbove) {
    {
        const TemporaryPath temporary(212);
        std::wstring folder, error;
        ASSERT_TRUE(ComputeWorkFolder(folder, error)) << error;
        EXPECT_EQ(folder.size(), 259u);
        EXPECT_TRUE(std::regex_match(
            folder.substr(212), std::wregex(L"vantorel_\\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                                            L"[89ab][0-9a-f]{3}-[0-9a-f]{12}\\}")))
            << folder;
    }
    for (const std::size_t length : {213u, 246u}) {
        const TemporaryPath temporary(length);
        std::wstring folder, error;
        EXPECT_FALSE(ComputeWorkFolder(folder, error)) << length;
        EXPECT_EQ(error, L"000000ce (PathAppend)") << length;
        EXPECT_EQ(folder, L"") << length;
    }
    const TemporaryPath temporary(247);
    std::wstring folder, error;
    EXPECT_FALSE(ComputeWorkFolder(folder, error));
    EXPECT_EQ(error, L"00000000 (GetTempPath)");
}

TEST(WorkFolderThroughSeam, AFailingRandomSourceIsAFailureNotAnException) {
    std::wstring folder, error;
    bool computed = true;
    EXPECT_NO_THROW(
        computed = details::ComputeWorkFolder(folder, error, []() -> boost::uuids::uuid {
            throw boost::uuids::entropy_error(static_cast<boost::intmax_t>(0xC0000001u),
                                              "BCryptGenRandom");
        }));
    EXPECT_FALSE(computed);
    EXPECT_EQ(error, L"c0000001 (BCryptGenRandom)");
    EXPECT_EQ(folder, L"");
}

} // namespace
} // namespace vt::test
