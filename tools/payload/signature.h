// An executable's Authenticode signature: the certificate table at the end of
// the file, which the security entry of the PE data directories points at by
// file offset. A signature covers the whole image, so an executable whose
// resources change must lose it: the old one could only fail verification.
#pragma once

#include <string>

namespace vt::tool {

enum class Unsigning {
    was_unsigned,      // no certificate table: nothing changed
    signature_dropped, // the table is gone, the entry and the header checksum are zero
    failed,            // not a PE image that could be read and written, or a table
                       // that does not end the file; the file is not to be used
};

// Makes the executable at `path` unsigned.
[[nodiscard]] Unsigning DropSignature(const std::wstring& path) noexcept;

} // namespace vt::tool
