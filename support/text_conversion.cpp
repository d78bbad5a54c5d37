/*
 * Converts text between the system's ANSI code page and UTF-16 through a codecvt facet that hands
 * each whole string to MultiByteToWideChar or WideCharToMultiByte in one call. ConversionFlags
 * picks the flags for each code page, because several code pages refuse the usual ones.
 * NarrowToWide first asks the facet's length for the exact UTF-16 count and then converts into a
 * buffer of that size. WideToNarrow sizes its buffer at max_length bytes per unit and keeps only
 * what was produced. Each call builds its own facet on the stack, so the code page is read again
 * for every conversion and nothing is shared between calls.
 */
#include "support/text_conversion.h"

#include <windows.h>

#include <array>
#include <memory>
#include <vector>

namespace vt {
namespace details {

CodePageFlags ConversionFlags(unsigned code_page) noexcept {
    switch (code_page) {
    case 42:    // symbol
    case 50220: // ISO-2022 Japanese
    case 50221:
    case 50222:
    case 50225: // ISO-2022 Korean
    case 50227: // ISO-2022 Simplified Chinese
    case 50229: // ISO-2022 Traditional Chinese
    case 54936: // GB18030
    case 65000: // UTF-7
    case 65001: // UTF-8
        return {0, 0};
    default:
        // A range cannot be a case label, so the ten ISCII pages from 57002 to 57011 are matched
        // here before the default flags apply.
        if (code_page >= 57002 && code_page <= 57011) { // ISCII
            return {0, 0};
        }
        return {MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS};
    }
}

using codecvt_result = std::codecvt_base::result;

w2a_codecvt::w2a_codecvt(std::size_t refs)
    : std::codecvt<wchar_t, char, std::mbstate_t>(refs), code_page_(::GetACP()) {}

// The whole input is reported consumed up front, and output starts at `to`. The API converts
// everything or fails, so partial is never returned: an output buffer too small for the text gives
// error.
codecvt_result w2a_codecvt::do_in(std::mbstate_t&, const char* from, const char* from_end,
                                  const char*& from_next, wchar_t* to, wchar_t* to_end,
                                  wchar_t*& to_next) const {
    from_next = from_end;
    to_next = to;
    const int produced =
        ::MultiByteToWideChar(code_page_, ConversionFlags(code_page_).to_wide, from,
                              static_cast<int>(from_end - from), to, static_cast<int>(to_end - to));
    // Empty input is ok with nothing written; a non-empty text that yields no units has failed.
    if (produced <= 0 && from != from_end) {
        return error;
    }
    to_next += produced > 0 ? produced : 0;
    return ok;
}

// Same contract as do_in. The default-character arguments stay null, as UTF-8 and UTF-7 accept no
// other value, so a character with no counterpart is replaced without any signal and the result is
// still ok.
codecvt_result w2a_codecvt::do_out(std::mbstate_t&, const wchar_t* from, const wchar_t* from_end,
                                   const wchar_t*& from_next, char* to, char* to_end,
                                   char*& to_next) const {
    from_next = from_end;
    to_next = to;
    const int produced = ::WideCharToMultiByte(code_page_, ConversionFlags(code_page_).to_narrow,
                                               from, static_cast<int>(from_end - from), to,
                                               static_cast<int>(to_end - to), nullptr, nullptr);
    if (produced <= 0 && from != from_end) {
        return error;
    }
    to_next += produced > 0 ? produced : 0;
    return ok;
}

// No shift state is kept, so there is never anything to write.
codecvt_result w2a_codecvt::do_unshift(std::mbstate_t&, char* to, char*, char*& to_next) const {
    to_next = to;
    return ok;
}

// Asks MultiByteToWideChar for the size alone (null output, zero length) and clips it to max. For
// example, 6 bytes that convert to 6 units give 4 when max is 4. A failed count or an empty input
// gives 0, which NarrowToWide takes as failure.
int w2a_codecvt::do_length(std::mbstate_t&, const char* from, const char* from_end,
                           std::size_t max) const {
    const int count = ::MultiByteToWideChar(code_page_, ConversionFlags(code_page_).to_wide, from,
                                            static_cast<int>(from_end - from), nullptr, 0);
    if (count <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(count) < max ? count : static_cast<int>(max);
}

// Each wrapper passes a fresh zeroed state, which the do_ members ignore.
codecvt_result w2a_codecvt::in(const char* from, const char* from_end, const char*& from_next,
                               wchar_t* to, wchar_t* to_end, wchar_t*& to_next) const {
    std::mbstate_t state{};
    return do_in(state, from, from_end, from_next, to, to_end, to_next);
}

codecvt_result w2a_codecvt::out(const wchar_t* from, const wchar_t* from_end,
                                const wchar_t*& from_next, char* to, char* to_end,
                                char*& to_next) const {
    std::mbstate_t state{};
    return do_out(state, from, from_end, from_next, to, to_end, to_next);
}

int w2a_codecvt::length(const char* from, const char* from_end, std::size_t max) const {
    std::mbstate_t state{};
    return do_length(state, from, from_end, max);
}

} // namespace details

namespace {

// ScratchBuffer stays on the stack while count * sizeof(Char) is at most this: up to 255 wchar_t
// units or 511 chars.
constexpr std::size_t stack_bytes = 511;

// A facet of the call's own. Facets are normally owned by a locale, hence their
// protected destructor; this one lives on the stack (reference count 1 says that
// no locale deletes it).
class CallConverter final : public details::w2a_codecvt {
public:
    CallConverter() : details::w2a_codecvt(1) {}
    ~CallConverter() override = default;
};

// A buffer of `count` elements: on the stack for short texts, on the heap otherwise.
template <class Char>
class ScratchBuffer {
public:
    explicit ScratchBuffer(std::size_t count) {
        // For example, 255 wide units need 510 bytes and use small_, while 256 need 512 and go to
        // the heap. The elements are left uninitialized either way; only those the conversion
        // writes are returned.
        if (count * sizeof(Char) <= stack_bytes) {
            data_ = small_.data();
        } else {
            large_ = std::make_unique_for_overwrite<Char[]>(count);
            data_ = large_.get();
        }
    }
    Char* data() noexcept { return data_; }

private:
    std::array<Char, stack_bytes / sizeof(Char)> small_;
    std::unique_ptr<Char[]> large_;
    Char* data_;
};

} // namespace

std::wstring NarrowToWide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const CallConverter facet;
    // The count sizes the buffer exactly. The cap is high enough that do_length does not clip the
    // count of any text whose size the API can take as an int.
    const int n = facet.length(text.data(), text.data() + text.size(), 0x7FFFFFFE);
    // Empty input returned earlier, so 0 here means the bytes did not convert.
    if (n == 0) {
        return {};
    }
    ScratchBuffer<wchar_t> buffer(static_cast<std::size_t>(n));
    const char* from_next = nullptr;
    wchar_t* to_next = nullptr;
    if (facet.in(text.data(), text.data() + text.size(), from_next, buffer.data(),
                 buffer.data() + n, to_next) != std::codecvt_base::ok) {
        return {};
    }
    // to_next - buffer.data() is the count of units actually written.
    return {buffer.data(), static_cast<std::size_t>(to_next - buffer.data())};
}

std::string WideToNarrow(std::wstring_view text) {
    // The limit keeps text.size() * 5, the facet's max_length, within 0xFFFFFFFE.
    if (text.empty() || text.size() > 0xFFFFFFFEu / 5) {
        return {};
    }
    const CallConverter facet;
    // For example, 120 units give a 600-byte buffer, which goes on the heap because it passes 511
    // bytes.
    const std::size_t n = text.size() * static_cast<std::size_t>(facet.max_length());
    ScratchBuffer<char> buffer(n);
    const wchar_t* from_next = nullptr;
    char* to_next = nullptr;
    if (facet.out(text.data(), text.data() + text.size(), from_next, buffer.data(),
                  buffer.data() + n, to_next) != std::codecvt_base::ok) {
        return {};
    }
    // The result is trimmed to the bytes written, so 120 ASCII units give 120 bytes out of the
    // 600.
    return {buffer.data(), static_cast<std::size_t>(to_next - buffer.data())};
}

} // namespace vt
