/*
 * Keeps decoded bytes in a temporary file using positioned reads and writes. Each Writer gathers
 * up to 1 MiB, claims a fresh range at the file's shared atomic end, writes there, and records
 * where its bytes went as extents. keep() records the order of those extents, and read() returns
 * their bytes. A failed write or allocation sets the shared failed flag, after which writers drop
 * their bytes and keep() forgets everything. restart() rewinds the end so the file is written over
 * from its start.
 */
#include "payload/spool.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <utility>

namespace vt {
namespace {

// What a writer gathers before it writes: large enough that the file system is
// asked rarely (under Wine every write is a round trip to the server), small
// enough that a decoding thread's share of memory stays small.
constexpr std::size_t write_size = 1024 * 1024;

// Every access names its own offset, split into low and high 32 bits (0x100000010 gives Offset
// 0x10 and OffsetHigh 1), so threads share no file pointer.
OVERLAPPED at(std::uint64_t offset) noexcept {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return place;
}

} // namespace

PayloadSpool PayloadSpool::create(const std::wstring& path) noexcept {
    PayloadSpool spool;
    try {
        auto file = std::make_unique<File>();
        // Share mode 0 keeps other openers out, CREATE_NEW refuses an existing file, and
        // delete-on-close removes the file when its handle closes.
        file->handle.reset(
            ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (file->handle) {
            spool.file_ = std::move(file);
        }
    } catch (const std::bad_alloc&) {
    }
    // When the file could not be made, including when memory ran out, the spool stays empty and
    // tests false.
    return spool;
}

void PayloadSpool::keep(std::span<const std::byte> source, std::vector<Extent> order) noexcept {
    // After a failed write the extents may be incomplete, so nothing is kept.
    if (!file_ || file_->failed) {
        restart();
        return;
    }
    source_ = source;
    order_ = std::move(order);
    kept_ = true;
}

void PayloadSpool::restart() noexcept {
    kept_ = false;
    source_ = {};
    order_.clear();
    if (file_) {
        // Writes after a restart start again at offset 0.
        file_->end = 0;
    }
}

// Compares the span's address and size, not its bytes.
bool PayloadSpool::kept_for(std::span<const std::byte> source) const noexcept {
    return kept_ && file_ && !file_->failed && source.data() == source_.data() &&
           source.size() == source_.size();
}

std::uint64_t PayloadSpool::decoded_size() const noexcept {
    std::uint64_t size = 0;
    for (const Extent& extent : order_) {
        size += extent.size;
    }
    return size;
}

bool PayloadSpool::read(std::uint64_t offset, char* into, std::size_t size) const noexcept {
    if (!file_) {
        return false;
    }
    while (size > 0) {
        // Reads in parts of at most 1 MiB so each fits a DWORD; one short read fails the whole
        // call.
        const auto part = static_cast<DWORD>(std::min<std::size_t>(size, write_size));
        OVERLAPPED place = at(offset);
        DWORD got = 0;
        if (!::ReadFile(file_->handle.get(), into, part, &got, &place) || got != part) {
            return false;
        }
        into += part;
        offset += part;
        size -= part;
    }
    return true;
}

// Forgets the record before the handle goes, which closes and deletes the file.
void PayloadSpool::close() noexcept {
    restart();
    file_.reset();
}

void PayloadSpool::Writer::append(const char* bytes, std::size_t size) noexcept {
    // Once any writer has failed, appended bytes are dropped.
    if (file_ == nullptr || file_->failed) {
        return;
    }
    // The 1 MiB buffer is reserved on first use; fail() releases it.
    if (buffer_.capacity() == 0) {
        try {
            buffer_.reserve(write_size);
        } catch (const std::bad_alloc&) {
            fail();
            return;
        }
    }
    while (size > 0) {
        const std::size_t take = std::min(size, write_size - buffer_.size());
        buffer_.insert(buffer_.end(), bytes, bytes + take);
        bytes += take;
        size -= take;
        if (buffer_.size() == write_size) {
            flush();
        }
    }
}

std::vector<PayloadSpool::Extent> PayloadSpool::Writer::take() noexcept {
    // Flushing first makes the extents cover every appended byte, and the writer's list then
    // starts empty.
    flush();
    return std::exchange(extents_, {});
}

void PayloadSpool::Writer::flush() noexcept {
    if (buffer_.empty() || file_ == nullptr || file_->failed) {
        buffer_.clear();
        return;
    }
    // fetch_add gives each flush its own range, so writers never overlap: two writers flushing 1
    // MiB from end 0 get offsets 0 and 1 MiB, in either order.
    const std::uint64_t offset = file_->end.fetch_add(buffer_.size());
    OVERLAPPED place = at(offset);
    DWORD written = 0;
    const auto size = static_cast<DWORD>(buffer_.size());
    const bool ok =
        ::WriteFile(file_->handle.get(), buffer_.data(), size, &written, &place) && written == size;
    buffer_.clear();
    if (!ok) {
        fail();
        return;
    }
    try {
        // Merges with this writer's last extent when no other writer claimed space in between: {0,
        // 1 MiB} followed by a flush at 1 MiB becomes {0, 2 MiB}.
        if (!extents_.empty() && extents_.back().offset + extents_.back().size == offset) {
            extents_.back().size += size;
        } else {
            extents_.push_back({offset, size});
        }
    } catch (const std::bad_alloc&) {
        fail();
    }
}

void PayloadSpool::Writer::fail() noexcept {
    // The flag is shared by every writer of the file, so all of them stop and keep() refuses the
    // result.
    file_->failed = true;
    // Assigning an empty vector, unlike clear(), gives up the buffer's memory.
    buffer_ = {};
    extents_.clear();
}

} // namespace vt
