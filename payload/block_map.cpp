#include "payload/block_map.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace vt {
namespace {

using bzip2::Block;
using bzip2::Marker;

constexpr std::size_t stream_header_size = 4; // "BZh" and the block size digit
constexpr int crc_bits = 32;
// How many markers a block may span when some of them are in its data by chance.
constexpr std::size_t most_markers_merged = 4;

std::optional<char> stream_level(std::span<const std::byte> data, std::size_t at) {
    if (data.size() - at < stream_header_size) {
        return std::nullopt;
    }
    const auto byte = [&](std::size_t i) {
        return std::to_integer<char>(data[at + i]);
    };
    if (byte(0) != 'B' || byte(1) != 'Z' || byte(2) != 'h' || byte(3) < '1' || byte(3) > '9') {
        return std::nullopt;
    }
    return byte(3);
}

// The stream each marker belongs to, taking every marker for a real one: the
// block size digit for each block marker (0 for an end marker), or nothing when
// the markers do not describe a chain of whole streams from the first byte to the
// last. A block marker inside a block's data by chance passes here and is
// rejected by the decoding; an end marker there breaks the chain.
std::optional<std::vector<char>> marker_levels(std::span<const std::byte> data,
                                               const std::vector<Marker>& markers) {
    std::vector<char> levels(markers.size(), 0);
    std::size_t at = 0; // byte of the next stream header
    std::size_t next = 0;
    while (at < data.size()) {
        const std::optional<char> level = stream_level(data, at);
        if (!level || next == markers.size() ||
            markers[next].bit != (std::uint64_t{at} + stream_header_size) * 8) {
            return std::nullopt;
        }
        while (markers[next].kind == Marker::Kind::block) {
            levels[next] = *level;
            if (++next == markers.size()) {
                return std::nullopt; // no end marker
            }
        }
        const std::uint64_t end_bit = markers[next].bit + bzip2::magic_bits + crc_bits;
        if (end_bit > std::uint64_t{data.size()} * 8) {
            return std::nullopt;
        }
        at = static_cast<std::size_t>((end_bit + 7) / 8);
        ++next;
    }
    return next == markers.size() ? std::optional(std::move(levels)) : std::nullopt;
}

details::DecodingFaults decoding_faults;

// Runs `work` on the calling thread and `count - 1` more; fewer when the system
// gives no more. False, without running it, when more were asked for and none
// started: the calling thread alone would decode every block, as the sequential
// decoder does, only to prove a map for an extraction that finds no threads
// either. While the calling thread waits for the others, it pulses.
template <class Work>
bool run_on_threads(unsigned count, const Work& work, const Pulse& pulse) {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t finished = 0;
    const auto helper_work = [&] {
        work();
        {
            const std::lock_guard lock(mutex);
            ++finished;
        }
        done.notify_all();
    };
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < count; ++i) {
        try {
            details::before_thread_start();
            helpers.emplace_back(helper_work);
        } catch (...) {
            break;
        }
    }
    if (count > 1 && helpers.empty()) {
        return false;
    }
    work();
    if (pulse) {
        std::unique_lock lock(mutex);
        while (!done.wait_for(lock, std::chrono::milliseconds(5),
                              [&] { return finished == helpers.size(); })) {
            lock.unlock();
            pulse();
            lock.lock();
        }
    }
    for (auto& helper : helpers) {
        helper.join();
    }
    return true;
}

// The caller's pulse, called on the calling thread only: one that throws is not
// called again, and its error is kept for the caller to throw once every
// decoding thread has ended (a thread left running would end the program).
class GuardedPulse {
public:
    explicit GuardedPulse(const Pulse& pulse) : pulse_(pulse) {}
    // False once the pulse has thrown: the work stops.
    bool operator()() {
        if (error_) {
            return false;
        }
        try {
            pulse_();
            return true;
        } catch (...) {
            error_ = std::current_exception();
            return false;
        }
    }
    void RethrowIfThrown() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

private:
    const Pulse& pulse_;
    std::exception_ptr error_;
};

bool discard(const char*, std::size_t) {
    return true;
}

} // namespace

unsigned block_decoding_threads() noexcept {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

namespace details {

DecodingFaults set_decoding_faults(DecodingFaults faults) noexcept {
    return std::exchange(decoding_faults, faults);
}

void before_thread_start() {
    if (decoding_faults.thread_start != nullptr) {
        decoding_faults.thread_start();
    }
}

void before_block(std::size_t block) {
    if (decoding_faults.block_start != nullptr) {
        decoding_faults.block_start(block);
    }
}

} // namespace details

BlockMap BlockMap::prove(std::span<const std::byte> data, unsigned threads, const Pulse& pulse,
                         PayloadSpool* spool) {
    return prove(data, threads, bzip2::find_markers(data, pulse), pulse, spool);
}

BlockMap BlockMap::prove(std::span<const std::byte> data, unsigned threads,
                         std::vector<Marker> markers, const Pulse& pulse, PayloadSpool* spool) {
    if (spool != nullptr) {
        spool->restart();
    }
    BlockMap map = prove_blocks(data, threads, markers, pulse, spool);
    if (spool != nullptr && !map.proven_) {
        spool->restart();
    }
    return map;
}

BlockMap BlockMap::prove_blocks(std::span<const std::byte> data, unsigned threads,
                                const std::vector<Marker>& markers, const Pulse& pulse,
                                PayloadSpool* spool) {
    BlockMap map;
    map.data_ = data;
    const auto levels = marker_levels(data, markers);
    if (!levels) {
        return map;
    }
    // Every stretch from a block marker to the next marker, decoded at once.
    std::vector<Block> stretches;
    std::vector<std::size_t> stretch_of(markers.size(), SIZE_MAX);
    for (std::size_t i = 0; i + 1 < markers.size(); ++i) {
        if (markers[i].kind == Marker::Kind::block && (*levels)[i] != 0) {
            stretch_of[i] = stretches.size();
            stretches.push_back({markers[i].bit, markers[i + 1].bit, (*levels)[i]});
        }
    }
    std::vector<char> decoded(stretches.size(), 0);
    // Where each stretch's bytes went in the spool.
    std::vector<std::vector<PayloadSpool::Extent>> spooled(spool != nullptr ? stretches.size() : 0);
    std::atomic<std::size_t> next_stretch{0};
    std::atomic<bool> failed{false};
    const std::thread::id caller = std::this_thread::get_id();
    GuardedPulse guarded(pulse);
    const Pulse waiting = [&] {
        if (!guarded()) {
            failed = true;
        }
    };
    const bool ran = run_on_threads(
        std::max(1u, threads),
        [&] {
            try {
                bzip2::BlockDecoder decoder;
                std::optional<PayloadSpool::Writer> writer;
                if (spool != nullptr) {
                    writer.emplace(*spool);
                }
                // The calling thread pulses for every piece of a block it decodes.
                const Pulse* own_pulse =
                    pulse && std::this_thread::get_id() == caller ? &pulse : nullptr;
                const bzip2::BlockDecoder::Sink sink =
                    own_pulse == nullptr && !writer
                        ? bzip2::BlockDecoder::Sink(&discard)
                        : bzip2::BlockDecoder::Sink([&](const char* bytes, std::size_t size) {
                              if (own_pulse != nullptr && !guarded()) {
                                  failed = true;
                                  return false;
                              }
                              if (writer) {
                                  writer->append(bytes, size);
                              }
                              return true;
                          });
                for (std::size_t i = next_stretch++; i < stretches.size() && !failed;
                     i = next_stretch++) {
                    details::before_block(i);
                    decoded[i] = decoder.decode(data, stretches[i], sink) ? 1 : 0;
                    if (writer) {
                        spooled[i] = writer->take();
                    }
                }
            } catch (...) {
                failed = true; // out of memory: the sequential decoder decides
            }
        },
        pulse ? waiting : Pulse());
    guarded.RethrowIfThrown();
    if (!ran || failed) {
        return map;
    }

    // The chain: each block from its marker to the first later marker at which
    // it decodes, every stream's combined CRC checked.
    std::optional<bzip2::BlockDecoder> retry;
    std::optional<PayloadSpool::Writer> retry_writer;
    std::vector<PayloadSpool::Extent> order;
    const auto keep_in_order = [&order](const std::vector<PayloadSpool::Extent>& extents) {
        for (const PayloadSpool::Extent& extent : extents) {
            if (!order.empty() && order.back().offset + order.back().size == extent.offset) {
                order.back().size += extent.size;
            } else {
                order.push_back(extent);
            }
        }
    };
    std::size_t i = 0;
    while (i < markers.size()) {
        std::uint32_t combined = 0;
        while (markers[i].kind == Marker::Kind::block) {
            std::size_t end = i + 1;
            bool ok = decoded[stretch_of[i]] != 0;
            if (ok && spool != nullptr) {
                keep_in_order(spooled[stretch_of[i]]);
            }
            // A failed block may end at a later marker when the ones between are
            // in its data by chance.
            while (!ok && markers[end].kind == Marker::Kind::block && end + 1 < markers.size() &&
                   end - i < most_markers_merged) {
                ++end;
                if (!retry) {
                    retry.emplace();
                }
                if (spool != nullptr && !retry_writer) {
                    retry_writer.emplace(*spool);
                }
                const Block merged{markers[i].bit, markers[end].bit, (*levels)[i]};
                ok = retry_writer ? retry->decode(data, merged,
                                                  [&](const char* bytes, std::size_t size) {
                                                      retry_writer->append(bytes, size);
                                                      return true;
                                                  })
                                  : retry->decode(data, merged, &discard);
                if (retry_writer) {
                    const std::vector<PayloadSpool::Extent> extents = retry_writer->take();
                    if (ok) {
                        keep_in_order(extents);
                    }
                }
            }
            if (!ok) {
                return map;
            }
            const Block block{markers[i].bit, markers[end].bit, (*levels)[i]};
            combined = ((combined << 1) | (combined >> 31)) ^ bzip2::stored_crc(data, block);
            map.blocks_.push_back(block);
            i = end;
        }
        const auto stored = static_cast<std::uint32_t>(
            bzip2::read_bits(data, markers[i].bit + bzip2::magic_bits, crc_bits));
        if (stored != combined) {
            return map;
        }
        ++i;
    }
    map.proven_ = true;
    if (spool != nullptr) {
        spool->keep(data, std::move(order));
    }
    return map;
}

} // namespace vt
