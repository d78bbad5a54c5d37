// The extraction end to end: an archive in memory becomes files in a scratch folder.
#include "archive_builder.h"
#include "notification_log.h"
#include "payload/block_map.h"
#include "payload/compress_error.h"
#include "payload/extract.h"
#include "payload/verify.h"
#include "scratch_folder.h"
#include "support/memstream.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

namespace {

using vt::compress_error;
using vt::notification;
using vt::test::ArchiveBuilder;
using vt::test::NotificationLog;
using vt::test::pattern;
using result = notification::result;

// Every case runs twice: with the decoder that reads the stream from start to end,
// and with the blocks decoded on several threads where they can be proven.
enum class Decoding { sequential, by_blocks };

// Each test case runs once per Decoding value. Files land under `folder`, which stands for
// "<InstallPath>", and under `temp`, which stands for "<Temporary>"; WritesEveryFileWithItsContent
// checks both.
class Extraction : public ::testing::TestWithParam<Decoding> {
protected:
    // Only the by_blocks run proves a BlockMap over the compressed bytes. The sequential run
    // passes the map as it was default-constructed. In both runs the map goes to extract_payload
    // whether or not the proof succeeded, so the notifications and failures these tests expect
    // hold for both decoders.
    bool extract(const std::string& compressed, NotificationLog& log) {
        vt::imemstream source(compressed.data(), compressed.size());
        vt::BlockMap blocks;
        if (GetParam() == Decoding::by_blocks) {
            blocks = vt::BlockMap::prove(
                {reinterpret_cast<const std::byte*>(compressed.data()), compressed.size()}, 2);
        }
        return vt::extract_payload(source, {folder.path(), L"", temp.path()}, log.handler(),
                                   blocks);
    }
    // Compresses the archive with the builder's default level, then extracts it as above.
    bool extract(const ArchiveBuilder& archive, NotificationLog& log) {
        return extract(archive.compressed(), log);
    }
    // Only resolves a name under the install folder; it never looks inside `temp`.
    std::wstring target(const std::wstring& name) const { return folder / name; }

    vt::test::ScratchFolder folder;
    vt::test::ScratchFolder temp;
};

// Entry i is `pattern(10000 + 3000 * i, i)`, so sizes run from 10000 to 25000 bytes. For example,
// file5.bin holds 25000 bytes of pattern 5, which SeveralConcatenatedBzip2StreamsDecodeAsOne
// checks.
ArchiveBuilder six_files() {
    ArchiveBuilder archive;
    for (int i = 0; i < 6; ++i) {
        archive.add(L"file" + std::to_wstring(i) + L".bin", pattern(10000 + 3000 * i, i));
    }
    return archive;
}

// A destination below "<InstallPath>" such as "<InstallPath>\Lang" places the file in that
// subfolder, which the extraction creates. "<Temporary>" maps to the temp folder.
TEST_P(Extraction, WritesEveryFileWithItsContent) {
    auto archive = six_files();
    archive.add(L"Lang.dll", "resources", L"<InstallPath>\\Lang")
        .add(L"setup.tmp", "t", L"<Temporary>");
    NotificationLog log;
    ASSERT_TRUE(extract(archive, log));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(vt::test::read_file(target(L"file" + std::to_wstring(i) + L".bin")),
                  pattern(10000 + 3000 * i, i));
    }
    EXPECT_EQ(vt::test::read_file(folder / L"Lang\\Lang.dll"), "resources");
    EXPECT_EQ(vt::test::read_file(temp / L"setup.tmp"), "t");
    EXPECT_EQ(log.count("failed"), 0u);
}

// The first progress already counts the whole table as done. Then the data of each entry adds to
// it until the total is reached.
TEST_P(Extraction, NotifiesInOrderFromStartedToFinished) {
    const auto archive = ArchiveBuilder().add(L"a.bin", pattern(5000)).add(L"b.bin", pattern(100));
    const std::string compressed = archive.compressed();
    const std::uint64_t header = archive.header().size();
    // With these two entries the total is header + 5000 + 100. The final `finished` line reports
    // the compressed size first and this decompressed total second.
    const std::uint64_t total = header + 5100;
    NotificationLog log;
    ASSERT_TRUE(extract(compressed, log));
    ASSERT_GE(log.lines.size(), 6u);
    EXPECT_EQ(log.lines[0], "started");
    EXPECT_EQ(log.lines[1], "progress " + std::to_string(header) + "/" + std::to_string(total));
    EXPECT_EQ(log.lines[2], "file_started a.bin");
    const auto last = log.lines.size() - 1;
    EXPECT_EQ(log.lines[last],
              "finished " + std::to_string(compressed.size()) + " " + std::to_string(total));
    EXPECT_EQ(log.lines[last - 1], "file_finished b.bin");
    EXPECT_EQ(log.lines[last - 2],
              "progress " + std::to_string(total) + "/" + std::to_string(total));
    // Entry b starts only after entry a has finished.
    const auto a_done = std::find(log.lines.begin(), log.lines.end(), "file_finished a.bin");
    const auto b_start = std::find(log.lines.begin(), log.lines.end(), "file_started b.bin");
    EXPECT_LT(a_done, b_start);
}

// An archive with no entries still has its 12-byte table: 8 bytes of header_length and 4 of
// entry_count. Both the only progress and the total are therefore 12.
TEST_P(Extraction, AnEmptyArchiveSucceedsWithATotalOfTwelveBytes) {
    NotificationLog log;
    const std::string compressed = ArchiveBuilder().compressed();
    ASSERT_TRUE(extract(compressed, log));
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"started", "progress 12/12",
                                        "finished " + std::to_string(compressed.size()) + " 12"}));
}

// A skipped entry's data is still read past, so later entries stay aligned and progress still
// reaches the total. The skip also keeps the entry's destination folder from being created.
TEST_P(Extraction, ASkippedEntryIsConsumedButNeitherWrittenNorFinished) {
    vt::test::write_file(target(L"keep.txt"), "the user's copy");
    const auto archive = ArchiveBuilder()
                             .add(L"keep.txt", pattern(9000))
                             .add(L"skipped.bin", pattern(100), L"<InstallPath>\\NewFolder")
                             .add(L"after.bin", "after");
    // Every entry except after.bin is answered with skip at file_started.
    NotificationLog log([](const notification& n) {
        if (const auto* s = std::get_if<vt::notify::file_started>(&n)) {
            return s->entry.destination.ends_with(L"after.bin") ? result::proceed : result::skip;
        }
        return result::proceed;
    });
    ASSERT_TRUE(extract(archive, log));
    EXPECT_EQ(vt::test::read_file(target(L"keep.txt")), "the user's copy");
    EXPECT_FALSE(vt::test::folder_exists(folder / L"NewFolder"));
    EXPECT_EQ(vt::test::read_file(target(L"after.bin")), "after");
    EXPECT_EQ(log.count("file_finished keep.txt"), 0u);
    EXPECT_EQ(log.count("file_finished skipped.bin"), 0u);
    const std::string total = std::to_string(archive.decompressed().size());
    // The last three lines are the final progress, "file_finished after.bin" and "finished". So
    // the progress line proves that the skipped bytes were counted.
    EXPECT_EQ(log.lines[log.lines.size() - 3], "progress " + total + "/" + total);
}

// An entry of zero bytes still gets file_started, one progress and file_finished, and its file is
// created. All of this happens between its neighbours' notifications.
TEST_P(Extraction, AnEmptyEntryBetweenOthersIsCreatedEmpty) {
    const auto archive =
        ArchiveBuilder().add(L"a.bin", "aaaa").add(L"empty.dat", "").add(L"b.bin", "bb");
    NotificationLog log;
    ASSERT_TRUE(extract(archive, log));
    EXPECT_TRUE(vt::test::file_exists(target(L"empty.dat")));
    EXPECT_EQ(vt::test::read_file(target(L"empty.dat")), "");
    const auto at = std::find(log.lines.begin(), log.lines.end(), "file_started empty.dat");
    ASSERT_NE(at, log.lines.end());
    EXPECT_EQ(*(at - 1), "file_finished a.bin");
    EXPECT_EQ(*(at + 1), *(at - 2)); // one progress with unchanged done
    EXPECT_EQ(*(at + 2), "file_finished empty.dat");
    EXPECT_EQ(*(at + 3), "file_started b.bin");
}

// Empty entries that follow the last byte of data are still created, even though the stream ends
// before they are reached. Then "finished" follows.
TEST_P(Extraction, EmptyEntriesAtTheVeryEndAreCreatedToo) {
    const auto archive =
        ArchiveBuilder().add(L"a.bin", "aaaa").add(L"last1.dat", "").add(L"last2.dat", "");
    NotificationLog log;
    ASSERT_TRUE(extract(archive, log));
    EXPECT_TRUE(vt::test::file_exists(target(L"last1.dat")));
    EXPECT_TRUE(vt::test::file_exists(target(L"last2.dat")));
    EXPECT_EQ(log.count("file_finished last"), 2u);
    EXPECT_TRUE(log.lines.back().starts_with("finished"));
}

TEST_P(Extraction, AStreamEndingBeforeTheDataAfterAnEmptyEntryCreatesNothingMore) {
    // The data ends right after a.bin: the empty entry between it and b.bin does
    // not lie after the last byte of data, so it is not created.
    const auto archive =
        ArchiveBuilder().add(L"a.bin", "aaaa").add(L"empty.dat", "").add(L"b.bin", "bb");
    std::string bytes = archive.decompressed();
    // Dropping the 2 bytes of "bb" makes the decompressed stream end exactly where a.bin's data
    // ends.
    bytes.resize(bytes.size() - 2);
    NotificationLog log;
    EXPECT_FALSE(extract(vt::archive_writer::compress(bytes), log));
    EXPECT_EQ(log.failure().code, compress_error::unexpected_error);
    EXPECT_EQ(log.count("file_started empty.dat"), 0u);
    EXPECT_FALSE(vt::test::file_exists(target(L"empty.dat")));
}

TEST_P(Extraction, FinishedIsHeardWhileTheExtractorStillHoldsTheEntries) {
    // The extractor keeps a copy of the handler, and with it this token, for as
    // long as it lives: at `finished` it must still be there.
    const auto token = std::make_shared<int>(0);
    long alive_at_start = 0;
    long alive_at_finished = 0;
    // The handler keeps a copy of `token`. The use count seen at each notification therefore shows
    // how many copies of the handler are alive at that point.
    const vt::notification_handler handler = [token, &alive_at_start,
                                              &alive_at_finished](notification n) {
        if (std::holds_alternative<vt::notify::file_started>(n)) {
            alive_at_start = token.use_count();
        } else if (std::holds_alternative<vt::notify::finished>(n)) {
            alive_at_finished = token.use_count();
        }
        return result::proceed;
    };
    // This test calls extract_payload directly, without a BlockMap, so both parameter values run
    // the same extraction.
    const std::string compressed = six_files().compressed();
    vt::imemstream source(compressed.data(), compressed.size());
    ASSERT_TRUE(vt::extract_payload(source, {folder.path(), L"", temp.path()}, handler));
    EXPECT_GT(alive_at_start, 0);
    // Equal counts mean that no copy of the handler had been released by the time `finished` was
    // sent.
    EXPECT_EQ(alive_at_finished, alive_at_start);
}

TEST_P(Extraction, OverwritesAReadOnlyTarget) {
    // The target exists with the read-only attribute. The extraction must still replace its
    // content.
    vt::test::write_file(target(L"locked.txt"), "old");
    ::SetFileAttributesW(target(L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    NotificationLog log;
    ASSERT_TRUE(extract(ArchiveBuilder().add(L"locked.txt", "new"), log));
    EXPECT_EQ(vt::test::read_file(target(L"locked.txt")), "new");
}

TEST_P(Extraction, CreatesAMissingFolderChain) {
    NotificationLog log;
    // None of a, b or c exists beforehand. Every level of the chain is created.
    ASSERT_TRUE(extract(ArchiveBuilder().add(L"deep.txt", "x", L"<InstallPath>\\a\\b\\c"), log));
    EXPECT_EQ(vt::test::read_file(folder / L"a\\b\\c\\deep.txt"), "x");
}

TEST_P(Extraction, ACrcMismatchFailsWithCodeThreeAndLeavesLaterEntriesAlone) {
    ArchiveBuilder archive;
    archive.add(L"good.bin", "good");
    // The explicit CRC-32 does not match "data". The entry is written, but the check after its
    // data fails.
    vt::test::ArchiveFile bad{L"bad.bin", L"<InstallPath>", 0, "data", 0x12345678u};
    archive.add(bad).add(L"later.bin", "later");
    NotificationLog log;
    EXPECT_FALSE(extract(archive, log));
    EXPECT_EQ(log.failure().code, compress_error::invalid_checksum);
    EXPECT_EQ(log.failure().path, target(L"bad.bin"));
    // The failing file is left with the bytes that were written. Extraction stops, so later.bin is
    // never started or written.
    EXPECT_EQ(vt::test::read_file(target(L"bad.bin")), "data"); // stays on disk
    EXPECT_FALSE(vt::test::file_exists(target(L"later.bin")));
    EXPECT_EQ(log.count("file_finished bad.bin"), 0u);
    EXPECT_TRUE(log.lines.back().starts_with("failed"));
}

TEST_P(Extraction, AnArchiveOneByteShortFailsWithCodeSevenOnTheLastTarget) {
    const auto archive =
        ArchiveBuilder().add(L"a.bin", pattern(6000)).add(L"last.bin", pattern(6000, 2));
    // Removing the last byte shortens only last.bin's data. The failure is therefore reported with
    // that target's path, after a final progress line.
    std::string bytes = archive.decompressed();
    bytes.pop_back();
    NotificationLog log;
    EXPECT_FALSE(extract(vt::archive_writer::compress(bytes), log));
    EXPECT_EQ(log.failure().code, compress_error::unexpected_error);
    EXPECT_EQ(log.failure().path, target(L"last.bin"));
    EXPECT_EQ(log.count("file_finished last.bin"), 0u);
    EXPECT_TRUE(log.lines[log.lines.size() - 2].starts_with("progress"));
}

TEST_P(Extraction, DataBeyondTheLastEntryFailsWithCodeSeven) {
    // Five bytes that follow the last entry's data belong to no entry. They fail with
    // unexpected_error and an empty path.
    const std::string bytes = ArchiveBuilder().add(L"a.bin", "abc").decompressed() + "extra";
    NotificationLog log;
    EXPECT_FALSE(extract(vt::archive_writer::compress(bytes), log));
    EXPECT_EQ(log.failure().code, compress_error::unexpected_error);
    EXPECT_TRUE(log.failure().path.empty());
}

TEST_P(Extraction, AStreamEndingInsideTheHeaderFailsWithCodeSevenAndNoFile) {
    const std::string header = six_files().header();
    NotificationLog log;
    // The stream ends halfway through the table, before any record is complete. No entry is ever
    // started.
    EXPECT_FALSE(extract(vt::archive_writer::compress(header.substr(0, header.size() / 2)), log));
    EXPECT_EQ(log.failure().code, compress_error::unexpected_error);
    EXPECT_TRUE(log.failure().path.empty());
    EXPECT_EQ(log.count("file_started"), 0u);
}

TEST_P(Extraction, DamagedBzip2DataFailsVerificationAndExtractionWithCodeSix) {
    std::string compressed = six_files().compressed();
    // Both the verification and the extraction reject the damaged stream. The extraction reports
    // decompression_failed.
    compressed[4] ^= 0x55; // the block signature that follows "BZh9"
    vt::imemstream source(compressed.data(), compressed.size());
    EXPECT_FALSE(vt::verify_payload(source));
    NotificationLog log;
    EXPECT_FALSE(extract(compressed, log));
    EXPECT_EQ(log.failure().code, compress_error::decompression_failed);
}

TEST_P(Extraction, ATruncatedBzip2StreamFailsVerificationAndExtraction) {
    const std::string compressed = six_files().compressed();
    // Cutting the last 30 bytes removes the end of the bzip2 stream. Verification and extraction
    // both fail, as in the damaged case.
    const std::string cut = compressed.substr(0, compressed.size() - 30);
    vt::imemstream source(cut.data(), cut.size());
    EXPECT_FALSE(vt::verify_payload(source));
    NotificationLog log;
    EXPECT_FALSE(extract(cut, log));
    EXPECT_EQ(log.failure().code, compress_error::decompression_failed);
}

TEST_P(Extraction, AbortAtFileStartedStopsWithCodeFiveAndNoPath) {
    // The first file_started is answered with abort. The failure then carries no path, and
    // file0.bin is never created.
    NotificationLog log(vt::test::answer_once(
        [](const notification& n) { return std::holds_alternative<vt::notify::file_started>(n); },
        result::abort));
    EXPECT_FALSE(extract(six_files(), log));
    EXPECT_EQ(log.failure().code, compress_error::interrupted);
    EXPECT_TRUE(log.failure().path.empty());
    EXPECT_FALSE(vt::test::file_exists(target(L"file0.bin")));
}

TEST_P(Extraction, AbortInsideEntryFiveKeepsEntriesZeroToFour) {
    auto archive = six_files();
    archive.add(L"tail.bin", pattern(1000));
    // Abort at the first progress inside entry 5.
    NotificationLog in_five([&, started = 0](const notification& n) mutable {
        if (const auto* s = std::get_if<vt::notify::file_started>(&n)) {
            started = s->entry.destination.ends_with(L"file5.bin") ? 1 : 0;
        } else if (std::holds_alternative<vt::notify::progress>(n) && started == 1) {
            return result::abort;
        }
        return result::proceed;
    });
    EXPECT_FALSE(extract(archive, in_five));
    EXPECT_EQ(in_five.failure().code, compress_error::interrupted);
    // An abort during an entry's data reports that entry's target as the failure path.
    EXPECT_EQ(in_five.failure().path, target(L"file5.bin"));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(vt::test::read_file(target(L"file" + std::to_wstring(i) + L".bin")),
                  pattern(10000 + 3000 * i, i));
    }
}

TEST_P(Extraction, AbortAtFileFinishedStopsWithThatFilesPath) {
    // When file_finished of file0.bin is answered with abort, the failure names file0.bin, and
    // file1.bin is never created.
    NotificationLog log(vt::test::answer_once(
        [](const notification& n) { return std::holds_alternative<vt::notify::file_finished>(n); },
        result::abort));
    EXPECT_FALSE(extract(six_files(), log));
    EXPECT_EQ(log.failure().code, compress_error::interrupted);
    EXPECT_EQ(log.failure().path, target(L"file0.bin"));
    EXPECT_FALSE(vt::test::file_exists(target(L"file1.bin")));
}

TEST_P(Extraction, AbortAtTheTableProgressStopsBeforeAnyFile) {
    // The first progress is the one for the table, sent right after "started". Aborting there
    // stops before any file_started.
    NotificationLog log(vt::test::answer_once(
        [](const notification& n) { return std::holds_alternative<vt::notify::progress>(n); },
        result::abort));
    EXPECT_FALSE(extract(six_files(), log));
    EXPECT_EQ(log.failure().code, compress_error::interrupted);
    EXPECT_TRUE(log.failure().path.empty());
    EXPECT_EQ(log.count("file_started"), 0u);
}

// An exception thrown by the handler is caught by the extraction. The extraction returns false and
// sends "failed" with the exception's error code and an empty path. The log's own line shows that
// code as "compress:4".
TEST_P(Extraction, AHandlerThatRaisesAtStartedFailsWithItsCode) {
    NotificationLog log;
    auto inner = log.handler();
    const std::string compressed = six_files().compressed();
    vt::imemstream source(compressed.data(), compressed.size());
    // The temp path is empty here; the extraction stops at "started", before any entry.
    const bool ok = vt::extract_payload(source, {folder.path(), L"", L""}, [&](notification n) {
        const bool at_start = std::holds_alternative<vt::notify::started>(n);
        inner(std::move(n));
        // The log records "started" before the throw, so it appears in the expected lines.
        if (at_start) {
            throw std::system_error(vt::make_error_code(compress_error::verification_failed));
        }
        return result::proceed;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(log.failure().code, compress_error::verification_failed);
    EXPECT_TRUE(log.failure().path.empty());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"started", "failed compress:4 "}));
}

TEST_P(Extraction, ATargetThatIsAFolderFailsWithTheSystemsErrorAndItsPath) {
    ::CreateDirectoryW(target(L"taken").c_str(), nullptr);
    NotificationLog log;
    EXPECT_FALSE(extract(ArchiveBuilder().add(L"taken", "x"), log));
    EXPECT_EQ(log.failure().code.category(), std::system_category());
    EXPECT_EQ(log.failure().code.value(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(log.failure().path, target(L"taken"));
}

TEST_P(Extraction, AFolderThatCannotBeCreatedFailsWithTheTargetPath) {
    // A plain file named "plain" blocks the folder chain plain\sub. The failure is reported with
    // the full target path of the file, not the folder's path.
    vt::test::write_file(target(L"plain"), "a file where a folder is wanted");
    NotificationLog log;
    EXPECT_FALSE(
        extract(ArchiveBuilder().add(L"inside.txt", "x", L"<InstallPath>\\plain\\sub"), log));
    EXPECT_EQ(log.failure().code.category(), std::system_category());
    EXPECT_EQ(log.failure().path, folder / L"plain\\sub\\inside.txt");
}

TEST_P(Extraction, SeveralConcatenatedBzip2StreamsDecodeAsOne) {
    const std::string bytes = six_files().decompressed();
    const std::size_t half = bytes.size() / 2;
    // Two separately compressed halves in a row. Verification and extraction both read across the
    // boundary between the streams as one payload.
    const std::string two = vt::archive_writer::compress(bytes.substr(0, half)) +
                            vt::archive_writer::compress(bytes.substr(half));
    vt::imemstream source(two.data(), two.size());
    EXPECT_TRUE(vt::verify_payload(source));
    NotificationLog log;
    ASSERT_TRUE(extract(two, log));
    EXPECT_EQ(vt::test::read_file(target(L"file5.bin")), pattern(25000, 5));
}

// The name generator gives each case a "Sequential" or "ByBlocks" suffix, so each result shows
// which decoder was used.
INSTANTIATE_TEST_SUITE_P(BothDecoders, Extraction,
                         ::testing::Values(Decoding::sequential, Decoding::by_blocks),
                         [](const ::testing::TestParamInfo<Decoding>& info) {
                             return info.param == Decoding::sequential ? "Sequential" : "ByBlocks";
                         });

TEST(Verification, AnEmptyStreamIsNotAPayload) {
    vt::imemstream empty;
    // A stream with no bytes holds no bzip2 data at all and fails verification.
    EXPECT_FALSE(vt::verify_payload(empty));
}

TEST(Verification, ASoundPayloadPassesAndIsLeftAtItsEnd) {
    const std::string compressed = six_files().compressed();
    vt::imemstream source(compressed.data(), compressed.size());
    EXPECT_TRUE(vt::verify_payload(source));
    // Reading to the end sets the stream's end and fail flags. tellg returns -1 while failbit is
    // set, so clear() must come first to read the position.
    source.clear();
    EXPECT_EQ(static_cast<std::size_t>(source.tellg()), compressed.size());
}

} // namespace
