#include "payload/block_decoder.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace vt::bzip2 {
namespace {

constexpr std::size_t buffer_size = 64 * 1024;
constexpr int crc_bits = 32;

// The bytes of a stream holding only the block: "BZh" and the level, the block's
// bits realigned to whole bytes, the end marker, the block's CRC as the stream's
// and zero bits up to the next byte.
class FramedBlock {
public:
    FramedBlock(std::span<const std::byte> data, const Block& block)
        : data_(data), bit_(block.begin), whole_bytes_((block.end - block.begin) / 8) {
        header_[0] = 'B';
        header_[1] = 'Z';
        header_[2] = 'h';
        header_[3] = block.level;
        // The last bits of the block that fill no whole byte, then the trailer.
        const int rest = static_cast<int>((block.end - block.begin) % 8);
        const std::uint64_t crc = stored_crc(data, block);
        std::uint64_t high = read_bits(data, block.begin + whole_bytes_ * 8, rest);
        // rest + 48 + 32 bits at most 87: written in two parts.
        std::uint64_t bits = (high << magic_bits) | end_of_stream_magic; // at most 55 bits
        int count = rest + magic_bits;
        put(bits, count);
        put(crc, crc_bits);
        flush_tail();
    }

    // Up to `size` further bytes of the framed stream; 0 at its end.
    std::size_t read(char* out, std::size_t size) {
        std::size_t written = 0;
        while (written < size && header_at_ < sizeof header_) {
            out[written++] = header_[header_at_++];
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(data_.data());
        const unsigned shift = static_cast<unsigned>(bit_ % 8);
        while (written < size && body_at_ < whole_bytes_) {
            const std::size_t count = static_cast<std::size_t>(
                std::min<std::uint64_t>(size - written, whole_bytes_ - body_at_));
            const unsigned char* from = bytes + bit_ / 8 + body_at_;
            if (shift == 0) {
                std::memcpy(out + written, from, count);
            } else {
                for (std::size_t i = 0; i < count; ++i) {
                    out[written + i] = static_cast<char>(
                        static_cast<unsigned char>(from[i] << shift | from[i + 1] >> (8 - shift)));
                }
            }
            written += count;
            body_at_ += count;
        }
        while (written < size && tail_at_ < tail_size_) {
            out[written++] = static_cast<char>(tail_[tail_at_++]);
        }
        return written;
    }

private:
    void put(std::uint64_t bits, int count) {
        while (count > 0) {
            const int take = std::min(count, 8 - pending_count_);
            const auto part = static_cast<unsigned>((bits >> (count - take)) & ((1u << take) - 1));
            pending_ = (pending_ << take) | part;
            pending_count_ += take;
            count -= take;
            if (pending_count_ == 8) {
                tail_[tail_size_++] = static_cast<unsigned char>(pending_);
                pending_ = 0;
                pending_count_ = 0;
            }
        }
    }
    void flush_tail() {
        if (pending_count_ > 0) {
            put(0, 8 - pending_count_);
        }
    }

    std::span<const std::byte> data_;
    std::uint64_t bit_;
    std::uint64_t whole_bytes_;
    char header_[4]{};
    std::size_t header_at_ = 0;
    std::uint64_t body_at_ = 0;
    unsigned char tail_[12]{};
    std::size_t tail_size_ = 0;
    std::size_t tail_at_ = 0;
    unsigned pending_ = 0;
    int pending_count_ = 0;
};

} // namespace

// A few blocks of exactly the sizes libbz2 asked for before.
struct BlockDecoder::Arena {
    struct Held {
        std::size_t size;
        std::unique_ptr<char[]> memory;
        bool in_use;
    };
    std::vector<Held> blocks;

    static void* allocate(void* opaque, int items, int size) {
        auto* arena = static_cast<Arena*>(opaque);
        const std::size_t wanted = static_cast<std::size_t>(items) * static_cast<std::size_t>(size);
        for (Held& held : arena->blocks) {
            if (!held.in_use && held.size == wanted) {
                held.in_use = true;
                return held.memory.get();
            }
        }
        try {
            arena->blocks.push_back({wanted, std::make_unique_for_overwrite<char[]>(wanted), true});
        } catch (...) {
            return nullptr;
        }
        return arena->blocks.back().memory.get();
    }
    static void release(void* opaque, void* address) {
        auto* arena = static_cast<Arena*>(opaque);
        for (Held& held : arena->blocks) {
            if (held.memory.get() == address) {
                held.in_use = false;
            }
        }
    }
};

std::uint32_t stored_crc(std::span<const std::byte> data, const Block& block) noexcept {
    return static_cast<std::uint32_t>(read_bits(data, block.begin + magic_bits, crc_bits));
}

BlockDecoder::BlockDecoder()
    : arena_(std::make_unique<Arena>()), input_(buffer_size), output_(buffer_size) {}

BlockDecoder::~BlockDecoder() = default;

// libbz2's state for one block, ended however decode() is left (the sink may
// throw): ending it hands its work area back to the arena for the next block.
class BlockDecoder::Session {
public:
    explicit Session(Arena& arena) {
        stream_.bzalloc = &Arena::allocate;
        stream_.bzfree = &Arena::release;
        stream_.opaque = &arena;
        const int status = BZ2_bzDecompressInit(&stream_, 0, 0);
        if (status == BZ_MEM_ERROR) {
            throw std::bad_alloc();
        }
        open_ = status == BZ_OK;
    }
    ~Session() {
        if (open_) {
            BZ2_bzDecompressEnd(&stream_);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    [[nodiscard]] bool open() const noexcept { return open_; }
    bz_stream& stream() noexcept { return stream_; }

private:
    bz_stream stream_{};
    bool open_ = false;
};

bool BlockDecoder::decode(std::span<const std::byte> data, const Block& block, const Sink& sink) {
    if (block.end <= block.begin + magic_bits || block.end > std::uint64_t{data.size()} * 8) {
        return false;
    }
    FramedBlock framed(data, block);
    Session session(*arena_);
    if (!session.open()) {
        return false;
    }
    bz_stream& stream = session.stream();
    for (;;) {
        if (stream.avail_in == 0) {
            stream.next_in = input_.data();
            stream.avail_in = static_cast<unsigned>(framed.read(input_.data(), input_.size()));
        }
        stream.next_out = output_.data();
        stream.avail_out = static_cast<unsigned>(output_.size());
        const unsigned offered = stream.avail_in;
        const int status = BZ2_bzDecompress(&stream);
        if (status == BZ_MEM_ERROR) {
            throw std::bad_alloc(); // not the block's fault
        }
        const std::size_t produced = output_.size() - stream.avail_out;
        if (produced > 0 && !sink(output_.data(), produced)) {
            return false;
        }
        if (status == BZ_STREAM_END) {
            // Everything framed was consumed: the block ended where the next
            // marker begins.
            return stream.avail_in == 0 && framed.read(input_.data(), 1) == 0;
        }
        if (status != BZ_OK || (offered == 0 && produced == 0)) {
            return false; // damaged, or the framed stream ended before the block did
        }
    }
}

} // namespace vt::bzip2
