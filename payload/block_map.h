// The blocks of a bzip2 payload in memory, proven: every block decodes on its own
// and matches its CRC, every stream's combined CRC matches, and the blocks follow
// one another without a gap from the first byte to the last. Such a payload
// decodes block by block, on several threads, to exactly the bytes that one
// decoder reading it from start to end produces.
#pragma once

#include "payload/block_decoder.h"
#include "payload/block_scan.h"
#include "payload/spool.h"

#include <cstddef>
#include <span>
#include <vector>

namespace vt {

class BlockMap {
public:
    BlockMap() = default;

    // Decodes every block once, on `threads` threads, and keeps the blocks when
    // all of them check out; otherwise the map stays unproven and the payload
    // is for the sequential decoder, which fails where the data is damaged. It
    // is for that decoder too when no further thread starts or a decoding
    // thread runs out of memory (the map stays unproven, or std::bad_alloc is
    // raised).
    // `pulse` is called on the calling thread for every piece of the blocks that it
    // decodes itself. With a `spool`, every thread writes the bytes it decodes
    // there, and a proven map leaves them kept in the payload's order; an
    // unproven one leaves the spool restarted.
    [[nodiscard]] static BlockMap prove(std::span<const std::byte> data, unsigned threads,
                                        const Pulse& pulse = {}, PayloadSpool* spool = nullptr);
    // The same with the markers given, as if found in the data (tests only: a
    // marker that the data holds by chance cannot be made on purpose).
    [[nodiscard]] static BlockMap prove(std::span<const std::byte> data, unsigned threads,
                                        std::vector<bzip2::Marker> markers, const Pulse& pulse = {},
                                        PayloadSpool* spool = nullptr);

    [[nodiscard]] bool proven() const noexcept { return proven_; }
    // True when the map was proven for exactly these bytes (the same memory).
    [[nodiscard]] bool proven_for(std::span<const std::byte> data) const noexcept {
        return proven_ && data.data() == data_.data() && data.size() == data_.size();
    }
    [[nodiscard]] std::span<const std::byte> data() const noexcept { return data_; }
    [[nodiscard]] const std::vector<bzip2::Block>& blocks() const noexcept { return blocks_; }

private:
    [[nodiscard]] static BlockMap prove_blocks(std::span<const std::byte> data, unsigned threads,
                                               const std::vector<bzip2::Marker>& markers,
                                               const Pulse& pulse, PayloadSpool* spool);

    std::span<const std::byte> data_;
    std::vector<bzip2::Block> blocks_;
    bool proven_ = false;
};

// How many threads decode blocks at once: the processor's, at most four (each
// decoder holds up to 3.6 MB); 1 means block decoding brings nothing.
[[nodiscard]] unsigned block_decoding_threads() noexcept;

namespace details {
// Tests play a machine out of threads or memory through these: `thread_start`
// runs just before every block decoding thread is started, `block_start` on a
// decoding thread before each block (or stretch between markers) it decodes;
// either may raise what the system would there (std::system_error,
// std::bad_alloc). Set only while no block decoding runs.
struct DecodingFaults {
    void (*thread_start)() = nullptr;
    void (*block_start)(std::size_t block) = nullptr;
};
DecodingFaults set_decoding_faults(DecodingFaults faults) noexcept;
// Calls the hooks above, when set.
void before_thread_start();
void before_block(std::size_t block);
} // namespace details

} // namespace vt
