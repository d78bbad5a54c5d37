// The block structure of bzip2 data, found without decoding it: every place where
// a block's or a stream's end marker appears, at any bit offset. A marker found
// here is only a candidate; the data between two of them may also contain one
// by chance, which only decoding can tell.
#pragma once

#include "payload/pulse.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vt::bzip2 {

inline constexpr std::uint64_t block_magic = 0x314159265359;         // a block begins
inline constexpr std::uint64_t end_of_stream_magic = 0x177245385090; // the stream ends
inline constexpr int magic_bits = 48;

struct Marker {
    enum class Kind : std::uint8_t { block, end_of_stream };
    std::uint64_t bit = 0; // of the first bit, counted from the data's first byte
    Kind kind = Kind::block;

    friend bool operator==(const Marker&, const Marker&) = default;
};

// `count` bits (at most 57) at `bit`, most significant first; bits beyond the
// data read as zero.
[[nodiscard]] std::uint64_t read_bits(std::span<const std::byte> data, std::uint64_t bit,
                                      int count) noexcept;

// Every block and end-of-stream marker in the data, by position.
// `pulse` is called on the way, every megabyte.
[[nodiscard]] std::vector<Marker> find_markers(std::span<const std::byte> data,
                                               const Pulse& pulse = {});

} // namespace vt::bzip2
