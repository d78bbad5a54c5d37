// Decodes one bzip2 block on its own: the block's bits, wherever they begin, are
// framed as a stream of their own (the original stream's header, the block, the
// end-of-stream marker and the block's CRC as the stream's), which libbz2 then
// decodes and checks as usual.
#pragma once

#include "payload/block_scan.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace vt::bzip2 {

// One block: its bits from its marker up to the next marker, and the block size
// digit of its stream's header ('1' to '9').
struct Block {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    char level = '9';

    friend bool operator==(const Block&, const Block&) = default;
};

// The CRC a block carries right after its marker.
[[nodiscard]] std::uint32_t stored_crc(std::span<const std::byte> data,
                                       const Block& block) noexcept;

class BlockDecoder {
public:
    // Receives the decoded bytes in order; false stops the decoding.
    using Sink = std::function<bool(const char* bytes, std::size_t size)>;

    BlockDecoder();
    ~BlockDecoder();
    BlockDecoder(const BlockDecoder&) = delete;
    BlockDecoder& operator=(const BlockDecoder&) = delete;

    // True when the block decoded whole, matched its CRC and ended exactly where
    // the next marker begins, and the sink took everything. Raises std::bad_alloc
    // when libbz2 finds no memory, and whatever the sink raises.
    bool decode(std::span<const std::byte> data, const Block& block, const Sink& sink);

private:
    // libbz2's working memory is kept from one block to the next: a decoder
    // needs up to 3.6 MB, which would otherwise be mapped and zeroed again for
    // every block.
    struct Arena;
    class Session;
    std::unique_ptr<Arena> arena_;
    std::vector<char> input_;
    std::vector<char> output_;
};

} // namespace vt::bzip2
