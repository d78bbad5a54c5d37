// Decoding the payload's bzip2 blocks on several threads: it must give exactly what
// one decoder from start to end gives, and anything it cannot prove must go to
// that decoder, so that a damaged payload fails as it always did.
#include "archive_builder.h"
#include "counted_allocation.h"
#include "notification_log.h"
#include "payload/block_map.h"
#include "payload/block_scan.h"
#include "payload/extract.h"
#include "payload/ordered_blocks.h"
#include "payload/spool.h"
#include "payload/verify.h"
#include "scratch_folder.h"
#include "support/memstream.h"

#include <gtest/gtest.h>

#include <boost/iostreams/compose.hpp>
#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/device/back_inserter.hpp>
#include <boost/iostreams/filter/bzip2.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

namespace io = boost::iostreams;
using vt::BlockMap;
using vt::bzip2::Marker;
using vt::test::ArchiveBuilder;
using vt::test::pattern;

std::span<const std::byte> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

// About 1.4 MB of mixed data: random, text and long runs; at level 1 (blocks of
// 100 kB) a stream of about ten blocks.
ArchiveBuilder mixed_archive() {
    ArchiveBuilder archive;
    archive.add(L"random.bin", pattern(400000, 3));
    std::string text;
    for (int i = 0; text.size() < 500000; ++i) {
        text += "line " + std::to_string(i * 7919 % 10007) + " of the parts list\r\n";
    }
    archive.add(L"text.txt", text, L"<InstallPath>\\Docs");
    archive.add(L"runs.dat", std::string(300000, 'z') + pattern(1000, 4) + std::string(200000, 0));
    archive.add(L"empty.dat", "");
    archive.add(L"magic.dat", std::string("\x31\x41\x59\x26\x53\x59\x17\x72\x45\x38\x50\x90", 12) +
                                  pattern(5000, 5) + "\x31\x41\x59\x26\x53\x59");
    return archive;
}

std::string decode_sequentially(const std::string& compressed) {
    std::string out;
    vt::imemstream in(compressed.data(), compressed.size());
    io::copy(in, io::compose(io::bzip2_decompressor(), io::back_inserter(out)));
    return out;
}

std::string decode_by_blocks(const BlockMap& map, unsigned threads) {
    std::string out;
    vt::OrderedBlockReader reader(map, threads);
    for (auto piece = reader.next(); !piece.empty(); piece = reader.next()) {
        out.append(piece.data(), piece.size());
    }
    return out;
}

// The ways an extraction gets the decoded payload: from the sequential decoder,
// from the blocks that the verification proved, or from the spool in which the
// verification kept what it decoded.
enum class Path { sequential, blocks, spool };

// Every notification of one extraction.
struct ExtractionRun {
    bool verified = false;
    bool proven = false;
    bool spooled = false;
    bool extracted = false;
    std::vector<std::string> lines;
};

ExtractionRun run(const std::string& compressed, const vt::test::ScratchFolder& folder, Path path) {
    ExtractionRun result;
    vt::imemstream source(compressed.data(), compressed.size());
    BlockMap blocks;
    vt::PayloadSpool spool;
    switch (path) {
    case Path::sequential:
        result.verified = vt::verify_payload(source);
        break;
    case Path::blocks:
        blocks = BlockMap::prove(bytes_of(compressed), 2);
        result.proven = blocks.proven();
        result.verified = blocks.proven() || vt::verify_payload(source);
        break;
    case Path::spool:
        spool = vt::PayloadSpool::create(folder / L"payload.spool");
        EXPECT_TRUE(spool);
        result.verified = vt::verify_payload(source, blocks, spool);
        result.proven = blocks.proven();
        result.spooled = spool.kept_for(bytes_of(compressed));
        break;
    }
    source.clear();
    source.seekg(0);
    vt::test::NotificationLog log;
    result.extracted = vt::extract_payload(source, {folder.path(), L"", folder / L"temp"},
                                           log.handler(), blocks, spool);
    result.lines = log.lines;
    return result;
}

void expect_same_as_sequential(const std::string& compressed, const std::string& what) {
    vt::test::ScratchFolder sequential_folder;
    const ExtractionRun sequential = run(compressed, sequential_folder, Path::sequential);
    for (const Path path : {Path::blocks, Path::spool}) {
        const std::string trace = what + (path == Path::spool ? ", spool" : ", blocks");
        vt::test::ScratchFolder folder;
        const ExtractionRun other = run(compressed, folder, path);
        EXPECT_EQ(other.verified, sequential.verified) << trace;
        EXPECT_EQ(other.extracted, sequential.extracted) << trace;
        EXPECT_EQ(other.lines, sequential.lines) << trace;
        if (!sequential.verified) {
            EXPECT_FALSE(other.proven) << trace;
        }
        // A sound payload is extracted from the spool, not decoded again.
        EXPECT_EQ(other.spooled, path == Path::spool && sequential.verified) << trace;
    }
}

TEST(BlockMarkers, AreFoundAtEveryBitOffsetAndNowhereElse) {
    for (unsigned offset = 0; offset < 24; ++offset) {
        std::string data = pattern(64, offset);
        // The block marker at `offset` bits, an end marker 100 bits later.
        const auto put = [&](std::uint64_t at, std::uint64_t magic) {
            for (int i = 0; i < vt::bzip2::magic_bits; ++i) {
                const std::uint64_t bit = at + static_cast<std::uint64_t>(i);
                const bool one = (magic >> (vt::bzip2::magic_bits - 1 - i)) & 1;
                auto& byte = data[bit / 8];
                const auto mask = static_cast<char>(0x80 >> (bit % 8));
                byte = static_cast<char>(one ? (byte | mask) : (byte & ~mask));
            }
        };
        put(offset, vt::bzip2::block_magic);
        put(offset + 100, vt::bzip2::end_of_stream_magic);
        const std::vector<Marker> expected{{offset, Marker::Kind::block},
                                           {offset + 100, Marker::Kind::end_of_stream}};
        EXPECT_EQ(vt::bzip2::find_markers(bytes_of(data)), expected) << "offset " << offset;
    }
    EXPECT_TRUE(vt::bzip2::find_markers(bytes_of(pattern(200000, 9))).empty());
}

TEST(BlockDecoding, GivesTheSequentialDecodersBytesOnAnyNumberOfThreads) {
    const std::string compressed = mixed_archive().compressed(1);
    const std::string expected = decode_sequentially(compressed);
    const BlockMap map = BlockMap::prove(bytes_of(compressed), 2);
    ASSERT_TRUE(map.proven());
    EXPECT_GE(map.blocks().size(), 8u);
    for (std::size_t i = 1; i < map.blocks().size(); ++i) {
        EXPECT_EQ(map.blocks()[i].begin, map.blocks()[i - 1].end);
    }
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        EXPECT_TRUE(decode_by_blocks(map, threads) == expected) << threads << " threads";
    }
}

TEST(BlockDecoding, ConcatenatedStreamsOfEveryLevelAndAnEmptyOne) {
    const std::string whole = mixed_archive().decompressed();
    const std::size_t third = whole.size() / 3;
    const std::string compressed = vt::archive_writer::compress(whole.substr(0, third), 1) +
                                   vt::archive_writer::compress("", 9) +
                                   vt::archive_writer::compress(whole.substr(third, third), 5) +
                                   vt::archive_writer::compress(whole.substr(2 * third), 2);
    const BlockMap map = BlockMap::prove(bytes_of(compressed), 2);
    ASSERT_TRUE(map.proven());
    EXPECT_TRUE(decode_by_blocks(map, 2) == whole);
    expect_same_as_sequential(compressed, "four streams");
}

TEST(BlockDecoding, AnExtractionHandsTheFilesExactlyWhatTheSequentialDecoderHands) {
    for (int level : {1, 9}) {
        const std::string compressed = mixed_archive().compressed(level);
        expect_same_as_sequential(compressed, "level " + std::to_string(level));
        vt::test::ScratchFolder folder;
        const ExtractionRun blocks = run(compressed, folder, Path::blocks);
        EXPECT_TRUE(blocks.proven);
        EXPECT_TRUE(blocks.extracted);
    }
}

// A marker inside a block's data by chance cannot be made on purpose (one in
// 2^48 positions), so the scan's result is given with extra markers.
TEST(BlockDecoding, AMarkerInsideABlockByChanceIsPassedOverThroughSeam) {
    const std::string compressed = mixed_archive().compressed(1);
    const BlockMap plain = BlockMap::prove(bytes_of(compressed), 2);
    ASSERT_TRUE(plain.proven());
    std::vector<Marker> markers = vt::bzip2::find_markers(bytes_of(compressed));
    const auto& blocks = plain.blocks();
    for (std::size_t i : {std::size_t{0}, blocks.size() / 2, blocks.size() - 1}) {
        markers.push_back({blocks[i].begin + 333 + i, Marker::Kind::block});
    }
    markers.push_back({blocks[3].begin + 4000, Marker::Kind::block});
    markers.push_back({blocks[3].begin + 4001, Marker::Kind::block}); // two in one block
    std::sort(markers.begin(), markers.end(),
              [](const Marker& a, const Marker& b) { return a.bit < b.bit; });
    const BlockMap seam = BlockMap::prove(bytes_of(compressed), 2, markers);
    ASSERT_TRUE(seam.proven());
    EXPECT_EQ(seam.blocks(), plain.blocks());

    // An end marker by chance breaks the chain of streams: the sequential
    // decoder takes over.
    markers.push_back({blocks[5].begin + 999, Marker::Kind::end_of_stream});
    std::sort(markers.begin(), markers.end(),
              [](const Marker& a, const Marker& b) { return a.bit < b.bit; });
    EXPECT_FALSE(BlockMap::prove(bytes_of(compressed), 2, markers).proven());
}

TEST(BlockDecoding, DamagedDataIsNeverProvenAndFailsAsBefore) {
    const std::string original = mixed_archive().compressed(1);
    const BlockMap map = BlockMap::prove(bytes_of(original), 2);
    ASSERT_TRUE(map.proven());
    const auto& blocks = map.blocks();
    // Bits in the first, a middle and the last block's data, in a block's own
    // CRC, in a marker, in the combined CRC, and in the header's level digit.
    std::vector<std::uint64_t> bits{blocks[0].begin + 2000, blocks[blocks.size() / 2].begin + 9000,
                                    blocks.back().end - 40, blocks[4].begin + 60,
                                    blocks[6].begin + 3};
    bits.push_back(blocks.back().end + 48 + 10);
    bits.push_back(3 * 8 + 7);
    for (std::uint64_t bit : bits) {
        std::string damaged = original;
        damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (0x80 >> (bit % 8)));
        expect_same_as_sequential(damaged, "bit " + std::to_string(bit));
    }
}

TEST(BlockDecoding, TruncatedAndExtendedDataIsNeverProvenAndFailsAsBefore) {
    const std::string original = mixed_archive().compressed(1);
    for (std::size_t size : {std::size_t{3}, std::size_t{4}, std::size_t{100}, original.size() / 2,
                             original.size() - 5, original.size() - 1}) {
        expect_same_as_sequential(original.substr(0, size), "size " + std::to_string(size));
    }
    expect_same_as_sequential(original + std::string(1, '\0'), "a zero byte more");
    expect_same_as_sequential(original + "BZh9", "a stream header more");
    expect_same_as_sequential(original + original.substr(0, 5000), "a cut stream more");
}

TEST(BlockDecoding, RandomDamageAgreesWithTheSequentialDecoder) {
    const std::string original = mixed_archive().compressed(1);
    std::uint32_t state = 77;
    const auto below = [&](std::size_t n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::size_t>(state >> 8) % n;
    };
    for (int round = 0; round < 24; ++round) {
        std::string bytes = original;
        if (round % 4 == 0) {
            bytes.resize(below(bytes.size()));
        } else {
            for (int i = 0; i < 1 + round % 3; ++i) {
                bytes[below(bytes.size())] ^= static_cast<char>(1u << below(8));
            }
        }
        expect_same_as_sequential(bytes, "round " + std::to_string(round));
    }
}

// A block of runs decodes to up to 45 MB; the reader holds a bounded part of it.
TEST(BlockDecoding, MemoryStaysBoundedForBlocksThatExpandALot) {
    std::string runs;
    for (int i = 0; i < 40; ++i) {
        runs += std::string(1000000, static_cast<char>('a' + i % 3));
    }
    const std::string compressed = vt::archive_writer::compress(runs, 9);
    runs.clear();
    runs.shrink_to_fit();
    const BlockMap map = BlockMap::prove(bytes_of(compressed), 2);
    ASSERT_TRUE(map.proven());
    const std::size_t baseline = vt::test::ResetPeak();
    std::uint64_t total = 0;
    {
        vt::OrderedBlockReader reader(map, 2);
        for (auto piece = reader.next(); !piece.empty(); piece = reader.next()) {
            total += piece.size();
        }
    }
    EXPECT_EQ(total, 40000000u);
    // Two decoders' own memory (3.6 MB each at level 9) and three blocks' worth of
    // decoded pieces at most.
    EXPECT_LT(vt::test::PeakBytes() - baseline, 10u * 1024 * 1024);
}

TEST(BlockDecoding, AReaderLeftEarlyStopsItsThreads) {
    const std::string compressed = mixed_archive().compressed(1);
    const BlockMap map = BlockMap::prove(bytes_of(compressed), 2);
    ASSERT_TRUE(map.proven());
    for (int pieces = 0; pieces < 4; ++pieces) {
        vt::OrderedBlockReader reader(map, 3);
        for (int i = 0; i < pieces; ++i) {
            EXPECT_FALSE(reader.next().empty());
        }
    }
}

TEST(BlockDecoding, VerificationLeavesTheStreamAtItsEndEitherWay) {
    const std::string compressed = mixed_archive().compressed(1);
    vt::imemstream source(compressed.data(), compressed.size());
    BlockMap map;
    EXPECT_TRUE(vt::verify_payload(source, map));
    source.clear();
    EXPECT_EQ(static_cast<std::size_t>(source.tellg()), compressed.size());
    EXPECT_EQ(map.proven(), vt::block_decoding_threads() > 1);

    vt::imemstream empty;
    EXPECT_FALSE(vt::verify_payload(empty, map));
    EXPECT_FALSE(map.proven());
}

// A sink that fails, as a full disk would, must not keep the decoder's libbz2
// work area (3.6 MB at level 9) from the blocks after it.
TEST(BlockDecoding, ASinkThatThrowsLeavesNoWorkAreaBehind) {
    const std::string compressed = vt::archive_writer::compress(pattern(300000, 7), 9);
    const BlockMap map = BlockMap::prove(bytes_of(compressed), 2);
    ASSERT_TRUE(map.proven());
    vt::bzip2::BlockDecoder decoder;
    const auto fail = [&] {
        EXPECT_THROW(decoder.decode(map.data(), map.blocks()[0],
                                    [](const char*, std::size_t) -> bool {
                                        throw std::runtime_error("disk full");
                                    }),
                     std::runtime_error);
    };
    fail(); // the decoder's own memory is there from now on
    const std::size_t live = vt::test::LiveBytes();
    for (int i = 0; i < 3; ++i) {
        fail();
    }
    EXPECT_LE(vt::test::LiveBytes(), live + 64 * 1024);
}

// A machine out of threads or out of memory, played through the decoding's
// hooks: a thread that never starts, or a decoding thread that meets bad_alloc
// at its first block or at a block after several were handed to the files.
class DecodingFaults : public ::testing::Test {
protected:
    void TearDown() override { vt::details::set_decoding_faults({}); }

    static void no_thread() {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    static void out_of_memory_at_block_0(std::size_t block) {
        if (block == 0) {
            throw std::bad_alloc();
        }
    }
    static void out_of_memory_at_block_5(std::size_t block) {
        if (block == 5) {
            throw std::bad_alloc();
        }
    }
    const std::vector<vt::details::DecodingFaults> faults{{&no_thread, nullptr},
                                                          {nullptr, &out_of_memory_at_block_0},
                                                          {nullptr, &out_of_memory_at_block_5}};
};

std::vector<std::string> mixed_files(const vt::test::ScratchFolder& folder) {
    std::vector<std::string> contents;
    for (const wchar_t* name :
         {L"random.bin", L"Docs\\text.txt", L"runs.dat", L"empty.dat", L"magic.dat"}) {
        const std::wstring path = folder / name;
        contents.push_back(vt::test::file_exists(path) ? vt::test::read_file(path) : "(none)");
    }
    return contents;
}

// A pulse that throws, while the calling thread decodes a block or while it
// waits for the others: the error reaches the caller once every thread has ended
// (a thread left running would end the program).
TEST(BlockDecoding, APulseThatThrowsReachesTheCallerAfterTheThreadsEnd) {
    const std::string compressed = mixed_archive().compressed(1);
    const auto data = bytes_of(compressed);
    const vt::Pulse pulse = [] {
        throw std::runtime_error("pulse");
    };
    EXPECT_THROW(BlockMap::prove(data, 2, vt::bzip2::find_markers(data), pulse),
                 std::runtime_error);
}

TEST_F(DecodingFaults, TheVerificationGivesTheSequentialDecodersVerdict) {
    const std::string sound = mixed_archive().compressed(1);
    std::string damaged = sound;
    damaged[damaged.size() / 2] ^= 0x10;
    for (const std::string* compressed : {&sound, &std::as_const(damaged)}) {
        vt::imemstream source(compressed->data(), compressed->size());
        const bool sequential = vt::verify_payload(source);
        source.clear();
        const auto sequential_end = source.tellg();
        for (std::size_t i = 0; i < faults.size(); ++i) {
            vt::details::set_decoding_faults(faults[i]);
            EXPECT_FALSE(BlockMap::prove(bytes_of(*compressed), 2).proven()) << "fault " << i;
            source.clear();
            source.seekg(0);
            BlockMap map;
            EXPECT_EQ(vt::verify_payload(source, map), sequential) << "fault " << i;
            EXPECT_FALSE(map.proven()) << "fault " << i;
            source.clear();
            EXPECT_EQ(source.tellg(), sequential_end) << "fault " << i;
        }
    }
}

TEST_F(DecodingFaults, TheExtractionGivesTheSequentialDecodersFilesAndNotifications) {
    const std::string compressed = mixed_archive().compressed(1);
    vt::test::ScratchFolder sequential_folder;
    const ExtractionRun sequential = run(compressed, sequential_folder, Path::sequential);
    ASSERT_TRUE(sequential.extracted);
    const BlockMap map = BlockMap::prove(bytes_of(compressed), 2);
    ASSERT_TRUE(map.proven());
    ASSERT_GT(map.blocks().size(), 6u);
    for (std::size_t i = 0; i < faults.size(); ++i) {
        vt::details::set_decoding_faults(faults[i]);
        vt::test::ScratchFolder folder;
        vt::imemstream source(compressed.data(), compressed.size());
        vt::test::NotificationLog log;
        EXPECT_TRUE(
            vt::extract_payload(source, {folder.path(), L"", folder / L"temp"}, log.handler(), map))
            << "fault " << i;
        EXPECT_EQ(log.lines, sequential.lines) << "fault " << i;
        EXPECT_TRUE(mixed_files(folder) == mixed_files(sequential_folder)) << "fault " << i;

        // Verified by the sequential decoder then, the payload is spooled all the same.
        vt::test::ScratchFolder spool_folder;
        const ExtractionRun spooled = run(compressed, spool_folder, Path::spool);
        EXPECT_FALSE(spooled.proven) << "fault " << i;
        EXPECT_TRUE(spooled.spooled) << "fault " << i;
        EXPECT_EQ(spooled.lines, sequential.lines) << "fault " << i;
        EXPECT_TRUE(mixed_files(spool_folder) == mixed_files(sequential_folder)) << "fault " << i;
    }
}

// The spool is the extraction's alone while it exists, and gone when it ends; the
// extraction reads the files from it, not from the payload decoded again.
TEST(PayloadSpool, NoOneElseOpensItAndTheExtractionRemovesIt) {
    std::string compressed = mixed_archive().compressed(1);
    vt::test::ScratchFolder folder;
    const std::wstring path = folder / L"payload.spool";
    vt::PayloadSpool spool = vt::PayloadSpool::create(path);
    ASSERT_TRUE(spool);
    EXPECT_FALSE(vt::PayloadSpool::create(path)) << "an existing file is never taken";
    vt::imemstream source(compressed.data(), compressed.size());
    BlockMap blocks;
    ASSERT_TRUE(vt::verify_payload(source, blocks, spool));
    const vt::unique_file other(::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(other);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // The payload's blocks, damaged in the same memory after the verification.
    std::fill(compressed.begin() + 10, compressed.end(), '\0');
    source.clear();
    source.seekg(0);
    vt::test::NotificationLog log;
    EXPECT_TRUE(vt::extract_payload(source, {folder.path(), L"", folder / L"temp"}, log.handler(),
                                    blocks, spool));
    EXPECT_TRUE(vt::test::read_file(folder / L"random.bin") == pattern(400000, 3));
    EXPECT_FALSE(spool);
    EXPECT_FALSE(vt::test::file_exists(path));
}

} // namespace
