/*
 * Finds every bit offset where a 48-bit block or end-of-stream marker appears, without decoding
 * anything. The 16 probes cover both markers at each of the 8 bit alignments. A table of their
 * 16-bit keys lets the scan skip any byte pair that cannot hold a marker's bits after its leading
 * ones, and only a matching pair is checked with read_bits over all 48 bits.
 */
#include "payload/block_scan.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <memory>

namespace vt::bzip2 {
namespace {

// A marker that begins `lead` bits before a byte boundary (0 to 7) has its next
// 16 bits in the two whole bytes from that boundary on: those 16 bits are the key
// a byte pair is looked up by, and only pairs with one of the 16 keys are read
// whole.
struct Probe {
    std::uint64_t magic;
    Marker::Kind kind;
    unsigned lead;
    std::uint16_t key;
};

constexpr std::array<Probe, 16> make_probes() {
    std::array<Probe, 16> probes{};
    for (unsigned lead = 0; lead < 8; ++lead) {
        probes[lead] = {block_magic, Marker::Kind::block, lead,
                        static_cast<std::uint16_t>(block_magic >> (32 - lead))};
        probes[8 + lead] = {end_of_stream_magic, Marker::Kind::end_of_stream, lead,
                            static_cast<std::uint16_t>(end_of_stream_magic >> (32 - lead))};
    }
    return probes;
}

constexpr std::array<Probe, 16> probes = make_probes();

} // namespace

std::uint64_t read_bits(std::span<const std::byte> data, std::uint64_t bit, int count) noexcept {
    if (count <= 0) {
        return 0;
    }
    const std::uint64_t first = bit / 8;
    std::uint64_t window = 0;
    for (std::uint64_t i = 0; i < 8; ++i) {
        const std::uint64_t at = first + i;
        window = (window << 8) | (at < data.size() ? std::to_integer<std::uint64_t>(data[at]) : 0);
    }
    // This needs bit % 8 + count <= 64, hence the limit of 57: bit 3 with count 48 gives shift 13,
    // dropping the 13 low bits of the 8-byte window before 48 are masked.
    const auto shift = static_cast<int>(64 - static_cast<int>(bit % 8) - count);
    return (window >> shift) & ((std::uint64_t{1} << count) - 1);
}

std::vector<Marker> find_markers(std::span<const std::byte> data, const Pulse& pulse) {
    // The 65536-bit table is 8 KB, so it goes on the heap rather than the stack.
    const auto keys = std::make_unique<std::bitset<65536>>();
    for (const Probe& probe : probes) {
        keys->set(probe.key);
    }
    std::vector<Marker> markers;
    const std::uint64_t bits = std::uint64_t{data.size()} * 8;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    constexpr std::size_t pulse_bytes = std::size_t{1} << 20;
    // A marker starting at bit b is met at exactly one pair: at b itself when b is a byte boundary
    // (lead 0), otherwise at the next boundary with lead 8 - b % 8.
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
        // The pulse fires at byte 0 and then every 1 MiB.
        if (pulse && i % pulse_bytes == 0) {
            pulse();
        }
        const auto pair = static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]);
        if (!keys->test(pair)) {
            continue;
        }
        for (const Probe& probe : probes) {
            const std::uint64_t boundary = std::uint64_t{i} * 8;
            // Skips probes whose start would fall before the data or whose 48 bits would run past
            // its end.
            if (probe.key != pair || boundary < probe.lead ||
                boundary - probe.lead + magic_bits > bits) {
                continue;
            }
            const std::uint64_t bit = boundary - probe.lead;
            if (read_bits(data, bit, magic_bits) == probe.magic) {
                markers.push_back({bit, probe.kind});
            }
        }
    }
    // Pairs give rising ranges of bits, but within one pair the leads give falling positions, and
    // end-of-stream probes come after block probes, so the list still needs sorting.
    std::sort(markers.begin(), markers.end(),
              [](const Marker& a, const Marker& b) { return a.bit < b.bit; });
    return markers;
}

} // namespace vt::bzip2
