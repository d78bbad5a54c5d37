// Conversions between UTF-16 and the ANSI code page (Western, 1252, under Wine's
// default English locale).
#include "support/text_conversion.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class WesternCodePage : public ::testing::Test {
protected:
    void SetUp() override {
        if (::GetACP() != 1252) {
            GTEST_SKIP() << "needs the Western code page 1252";
        }
    }
};

TEST_F(WesternCodePage, AnsiBytesBecomeTheSameTextInUtf16) {
    const std::string ansi = "Install Path : C:\\Programme\\Cr\xE8me Br\xFBl\xE9"
                             "e";
    EXPECT_EQ(vt::NarrowToWide(ansi), L"Install Path : C:\\Programme\\Cr\u00E8me Br\u00FBl\u00E9e");
    EXPECT_EQ(vt::WideToNarrow(vt::NarrowToWide(ansi)), ansi);
}

TEST_F(WesternCodePage, LongTextsRoundTripThroughTheHeapBuffer) {
    std::string ansi;
    for (int i = 0; i < 300; ++i) {
        ansi += "\xC4pfel ";
    }
    const std::wstring wide = vt::NarrowToWide(ansi);
    EXPECT_EQ(wide.size(), ansi.size());
    EXPECT_EQ(vt::WideToNarrow(wide), ansi);
}

TEST_F(WesternCodePage, UnrepresentableCharactersBecomeTheDefaultCharacter) {
    // U+0141 has the look-alike 'L' in 1252; U+4E0A has nothing. Both become '?'.
    EXPECT_EQ(vt::WideToNarrow(L"\u0141\u4E0Ax"), "??x");
}

TEST(TextConversion, EmptyTextsStayEmpty) {
    EXPECT_EQ(vt::NarrowToWide(""), L"");
    EXPECT_EQ(vt::WideToNarrow(L""), "");
}

TEST(TextConversion, LengthIsCappedByTheMaximum) {
    struct Facet : vt::details::w2a_codecvt {
        Facet() : vt::details::w2a_codecvt(1) {}
        ~Facet() override = default;
    } facet;
    const char text[] = "abcdef";
    EXPECT_EQ(facet.length(text, text + 6, 3), 3);
    EXPECT_EQ(facet.length(text, text + 6, 100), 6);
    EXPECT_EQ(facet.max_length(), 5);
    EXPECT_FALSE(facet.always_noconv());
    EXPECT_EQ(facet.encoding(), 0);
}

// A facet converting with a code page of the test's choosing, as the system
// converts with its ANSI code page.
struct CodePageFacet : vt::details::w2a_codecvt {
    explicit CodePageFacet(unsigned code_page) : vt::details::w2a_codecvt(1, code_page) {}
    ~CodePageFacet() override = default;
};

// Under "UTF-8 for worldwide language support" the ANSI code page is 65001, which
// refuses the best-fit and composition flags (Wine does not, hence the flags are
// checked as well as the bytes).
TEST(TextConversionThroughSeam, TheUtf8AnsiCodePageConvertsWithTheFlagsItAllows) {
    using vt::details::CodePageFlags;
    EXPECT_EQ(vt::details::ConversionFlags(65001), (CodePageFlags{0, 0}));
    EXPECT_EQ(vt::details::ConversionFlags(54936), (CodePageFlags{0, 0}));
    EXPECT_EQ(vt::details::ConversionFlags(1252),
              (CodePageFlags{MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS}));
    EXPECT_EQ(vt::details::ConversionFlags(932),
              (CodePageFlags{MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS}));

    const CodePageFacet facet(65001);
    const std::wstring wide = L"Install Path : C:\\Caf\u00E9 \u4E0A";
    const std::string utf8 = "Install Path : C:\\Caf\xC3\xA9 \xE4\xB8\x8A";
    char narrow[64] = {};
    const wchar_t* from_next = nullptr;
    char* to_next = nullptr;
    ASSERT_EQ(facet.out(wide.data(), wide.data() + wide.size(), from_next, narrow,
                        narrow + sizeof narrow, to_next),
              std::codecvt_base::ok);
    EXPECT_EQ(std::string(narrow, to_next), utf8);
    wchar_t back[64] = {};
    const char* narrow_next = nullptr;
    wchar_t* back_next = nullptr;
    ASSERT_EQ(
        facet.in(utf8.data(), utf8.data() + utf8.size(), narrow_next, back, back + 64, back_next),
        std::codecvt_base::ok);
    EXPECT_EQ(std::wstring(back, back_next), wide);
    EXPECT_EQ(facet.length(utf8.data(), utf8.data() + utf8.size(), 100),
              static_cast<int>(wide.size()));
}

} // namespace
