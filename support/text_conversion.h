// Conversion between UTF-16 and the system's ANSI code page.
#pragma once

#include <cwchar>
#include <locale>
#include <string>
#include <string_view>

namespace vt {

namespace details {

// The flags a conversion with the code page may pass. The ANSI code pages take
// MB_PRECOMPOSED one way and WC_NO_BEST_FIT_CHARS the other; UTF-8 (the ANSI
// code page under the system's "UTF-8 for worldwide language support"), GB18030,
// UTF-7, the ISO-2022 and ISCII code pages and the symbol code page take none:
// with any other flag every conversion fails. UTF-8 and GB18030 have an exact
// counterpart for every character, so no look-alike is ever chosen there.
struct CodePageFlags {
    unsigned long to_wide;   // for MultiByteToWideChar
    unsigned long to_narrow; // for WideCharToMultiByte
    bool operator==(const CodePageFlags&) const = default;
};
[[nodiscard]] CodePageFlags ConversionFlags(unsigned code_page) noexcept;

// A code conversion facet between UTF-16 code units and ANSI code page bytes,
// for whole strings only: each call converts its whole input at once and keeps
// no state between calls, so a text must not be handed over in pieces (a
// character split between two calls is not put together). Its length counts the
// UTF-16 code units that the bytes convert to, at most `max` of them, not the
// bytes that the standard's facets count.
class w2a_codecvt : public std::codecvt<wchar_t, char, std::mbstate_t> {
public:
    // Converts with the system's ANSI code page as it is when constructed.
    explicit w2a_codecvt(std::size_t refs = 0);

    // The facet's operations, reachable without a locale and without a state
    // (these hide std::codecvt's members of the same names, which take one).
    result in(const char* from, const char* from_end, const char*& from_next, wchar_t* to,
              wchar_t* to_end, wchar_t*& to_next) const;
    result out(const wchar_t* from, const wchar_t* from_end, const wchar_t*& from_next, char* to,
               char* to_end, char*& to_next) const;
    int length(const char* from, const char* from_end, std::size_t max) const;
    int max_length() const noexcept { return do_max_length(); }

protected:
    // Converts with the given code page in place of the ANSI one.
    w2a_codecvt(std::size_t refs, unsigned code_page)
        : std::codecvt<wchar_t, char, std::mbstate_t>(refs), code_page_(code_page) {}
    ~w2a_codecvt() override = default;
    bool do_always_noconv() const noexcept override { return false; }
    int do_max_length() const noexcept override { return 5; }
    int do_encoding() const noexcept override { return 0; }
    result do_in(std::mbstate_t& state, const char* from, const char* from_end,
                 const char*& from_next, wchar_t* to, wchar_t* to_end,
                 wchar_t*& to_next) const override;
    result do_out(std::mbstate_t& state, const wchar_t* from, const wchar_t* from_end,
                  const wchar_t*& from_next, char* to, char* to_end, char*& to_next) const override;
    result do_unshift(std::mbstate_t& state, char* to, char* to_end, char*& to_next) const override;
    int do_length(std::mbstate_t& state, const char* from, const char* from_end,
                  std::size_t max) const override;

private:
    unsigned code_page_;
};

} // namespace details

// ANSI code page bytes to UTF-16; empty when the text does not convert.
[[nodiscard]] std::wstring NarrowToWide(std::string_view text);

// UTF-16 to ANSI code page bytes; a character without an exact counterpart
// becomes the code page's default character. Empty when the text does not convert.
[[nodiscard]] std::string WideToNarrow(std::wstring_view text);

} // namespace vt
