// The archive's byte layout: decompressed archives written out here byte by byte
// from the format's table (header_length, entry_count, each record's lengths,
// strings, kind, size and CRC-32, then the data), compressed with plain bzip2 and
// read by the real extractor. A reader that agreed only with our own writer
// would pass every round trip.
#include "payload/extract.h"
#include "scratch_folder.h"
#include "support/memstream.h"

#include <gtest/gtest.h>

#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

// Two records. Record 0: source "x\<U+4E0A>.txt" (7 code units), destination
// "<InstallPath>" (13), kind 3, size 9, CRC-32 CBF43926 (of "123456789", the
// checksum's published check value). Record 1: source "b.dat" (5), destination
// "<Temporary>" (11), kind 5, size 3, CRC-32 352441C2 (of "abc").
// clang-format off
const std::string record0 =
    "\x07\x00\x00\x00"s                                  // source length
    "x\x00\\\x00\x0A\x4E.\x00t\x00x\x00t\x00"s           // source_path, UTF-16LE
    "\x0D\x00\x00\x00"s                                  // destination length
    "<\x00I\x00n\x00s\x00t\x00" "a\x00l\x00l\x00P\x00"   // destination, "<InstallPath>"
    "a\x00t\x00h\x00>\x00"s
    "\x03\x00\x00\x00"s                                  // kind
    "\x09\x00\x00\x00\x00\x00\x00\x00"s                  // size
    "\x26\x39\xF4\xCB"s;                                 // crc32
const std::string record1 =
    "\x05\x00\x00\x00"s                                  // source length
    "b\x00.\x00" "d\x00" "a\x00t\x00"s                    // source_path, "b.dat"
    "\x0B\x00\x00\x00"s                                  // destination length
    "<\x00T\x00" "e\x00m\x00p\x00o\x00r\x00"             // destination, "<Temporary>"
    "a\x00r\x00y\x00>\x00"s
    "\x05\x00\x00\x00"s                                  // kind
    "\x03\x00\x00\x00\x00\x00\x00\x00"s                  // size
    "\xC2\x41\x24\x35"s;                                 // crc32
// clang-format on
const std::string data = "123456789abc";

std::string bzip2(const std::string& decompressed) {
    std::ostringstream compressed;
    {
        boost::iostreams::filtering_ostream out;
        out.push(boost::iostreams::bzip2_compressor());
        out.push(compressed);
        out << decompressed;
    }
    return compressed.str();
}

// The pieces one after the other.
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string bytes;
    for (const std::string_view piece : pieces) {
        bytes.append(piece);
    }
    return bytes;
}

struct Extracted {
    bool succeeded = false;
    std::vector<vt::PayloadEntry> entries; // as file_started saw them
    std::uint64_t total_bytes = 0;
};

class ArchiveLayout : public ::testing::Test {
protected:
    Extracted extract(const std::string& decompressed) {
        const std::string compressed = bzip2(decompressed);
        vt::imemstream source(compressed.data(), compressed.size());
        Extracted result;
        result.succeeded = vt::extract_payload(
            source, {install.path(), L"", temp.path()}, [&result](vt::notification n) {
                if (const auto* started = std::get_if<vt::notify::file_started>(&n)) {
                    result.entries.push_back(started->entry);
                } else if (const auto* finished = std::get_if<vt::notify::finished>(&n)) {
                    result.total_bytes = finished->total_bytes;
                }
                return vt::notification::result::proceed;
            });
        return result;
    }

    vt::test::ScratchFolder install;
    vt::test::ScratchFolder temp;
};

TEST_F(ArchiveLayout, EveryFieldOfEveryRecordIsReadFromItsPlace) {
    ASSERT_EQ(record0.size(), 64u);
    ASSERT_EQ(record1.size(), 56u);
    const Extracted result =
        extract(joined({"\x84\x00\x00\x00\x00\x00\x00\x00"s, // header_length 132
                        "\x02\x00\x00\x00"s,                 // entry_count
                        record0, record1, data}));
    ASSERT_TRUE(result.succeeded);
    ASSERT_EQ(result.entries.size(), 2u);
    EXPECT_EQ(result.entries[0].source_path, L"x\\\u4E0A.txt");
    EXPECT_EQ(result.entries[0].destination, install / L"\u4E0A.txt");
    EXPECT_EQ(result.entries[0].kind, 3u);
    EXPECT_EQ(result.entries[0].size, 9u);
    EXPECT_EQ(result.entries[0].crc32, 0xCBF43926u);
    EXPECT_EQ(result.entries[1].source_path, L"b.dat");
    EXPECT_EQ(result.entries[1].destination, temp / L"b.dat");
    EXPECT_EQ(result.entries[1].kind, 5u);
    EXPECT_EQ(result.entries[1].size, 3u);
    EXPECT_EQ(result.entries[1].crc32, 0x352441C2u);
    EXPECT_EQ(vt::test::read_file(install / L"\u4E0A.txt"), "123456789");
    EXPECT_EQ(vt::test::read_file(temp / L"b.dat"), "abc");
    EXPECT_EQ(result.total_bytes, 144u);
}

TEST_F(ArchiveLayout, DataBeginsAtHeaderLengthAfterIgnoredBytes) {
    const Extracted result =
        extract(joined({"\x88\x00\x00\x00\x00\x00\x00\x00"s, // header_length 136
                        "\x02\x00\x00\x00"s, record0, record1,
                        "\xEE\xEE\xEE\xEE"s, // not part of any record
                        data}));
    ASSERT_TRUE(result.succeeded);
    EXPECT_EQ(vt::test::read_file(install / L"\u4E0A.txt"), "123456789");
    EXPECT_EQ(vt::test::read_file(temp / L"b.dat"), "abc");
    EXPECT_EQ(result.total_bytes, 148u);
}

TEST_F(ArchiveLayout, AnEmptyTableIsTwelveBytes) {
    const Extracted result = extract("\x0C\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"s);
    EXPECT_TRUE(result.succeeded);
    EXPECT_TRUE(result.entries.empty());
    EXPECT_EQ(result.total_bytes, 12u);
}

} // namespace
