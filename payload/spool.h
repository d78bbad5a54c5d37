// The payload's decoded bytes, kept on disk by the verification so that the
// extraction reads them instead of decoding the payload a second time. The file is
// open to no one else from the first write to the last read, and it goes with its
// handle. A spool that cannot be written (a full drive, a write error) is given
// up quietly: the extraction then decodes the payload again, as it always did.
#pragma once

#include "support/unique_handle.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vt {

class PayloadSpool {
public:
    // A stretch of decoded bytes in the file.
    struct Extent {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        friend bool operator==(const Extent&, const Extent&) = default;
    };

    class Writer;

    PayloadSpool() = default;
    // A new file at `path` that no one else may open, removed when it is closed;
    // none when it cannot be made.
    [[nodiscard]] static PayloadSpool create(const std::wstring& path) noexcept;

    [[nodiscard]] explicit operator bool() const noexcept { return file_ != nullptr; }

    // The verification's verdict on what the writers wrote: the decoded bytes of
    // `source` are the file's extents in this order. Ignored when a write failed.
    void keep(std::span<const std::byte> source, std::vector<Extent> order) noexcept;
    // Forgets what was written, so that the payload may be written again.
    void restart() noexcept;
    // True when the spool holds every decoded byte of exactly these bytes (the
    // same memory).
    [[nodiscard]] bool kept_for(std::span<const std::byte> source) const noexcept;
    [[nodiscard]] const std::vector<Extent>& order() const noexcept { return order_; }
    // Whether the verification kept what was written, and how many bytes that is.
    [[nodiscard]] bool kept() const noexcept { return kept_for(source_); }
    [[nodiscard]] std::uint64_t decoded_size() const noexcept;
    [[nodiscard]] std::uint64_t source_size() const noexcept { return source_.size(); }

    // Reads `size` bytes at `offset`; false when the file does not give them all.
    [[nodiscard]] bool read(std::uint64_t offset, char* into, std::size_t size) const noexcept;

    // Closes the file, which removes it.
    void close() noexcept;

private:
    // Shared by the writers of several threads.
    struct File {
        unique_file handle;
        std::atomic<std::uint64_t> end{0};
        std::atomic<bool> failed{false};
    };

    std::unique_ptr<File> file_;
    std::span<const std::byte> source_;
    std::vector<Extent> order_;
    bool kept_ = false;
};

// One thread's way into the spool: the bytes are gathered in a bounded buffer and
// written at a place of their own in the file, so that several threads write at
// once. It never fails: after a failed write the spool takes nothing more.
class PayloadSpool::Writer {
public:
    explicit Writer(PayloadSpool& spool) noexcept : file_(spool.file_.get()) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void append(const char* bytes, std::size_t size) noexcept;
    // Writes what is gathered and tells where the bytes appended since the last
    // call are, in their order.
    [[nodiscard]] std::vector<Extent> take() noexcept;

private:
    void flush() noexcept;
    void fail() noexcept;

    File* file_;
    std::vector<char> buffer_;
    std::vector<Extent> extents_;
};

} // namespace vt
