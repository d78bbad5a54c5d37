#include "payload/extract.h"

#include "payload/compress_error.h"
#include "payload/error_translation.h"
#include "payload/extractor.h"
#include "payload/ordered_blocks.h"
#include "support/memstream.h"
#include "support/scope_exit.h"

#include <boost/filesystem/exception.hpp>
#include <boost/iostreams/compose.hpp>
#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/operations.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace io = boost::iostreams;

namespace vt {
namespace {

constexpr std::streamsize block_size = 4096;
constexpr std::size_t chunk_size = 4096; // the same, for counting bytes
// What the extraction reads of the spool at once.
constexpr std::size_t spool_read_size = 1024 * 1024;

// Hands the decoder's output to the extractor, offering the rest of a chunk again
// until all of it is taken; the first `skip` bytes are dropped (the extractor has
// them already).
struct extractor_sink {
    using char_type = char;
    using category = io::sink_tag;

    PayloadExtractor* extractor;
    std::uint64_t skip = 0;

    std::streamsize write(const char* s, std::streamsize n) {
        std::streamsize taken = 0;
        if (skip > 0) {
            taken = static_cast<std::streamsize>(std::min<std::uint64_t>(skip, n));
            skip -= static_cast<std::uint64_t>(taken);
        }
        while (taken < n) {
            taken += extractor->write(s + taken, n - taken);
        }
        return n;
    }
};

// The compressed source through the bzip2 decoder into the extractor, in reads of
// 4096 bytes, as boost::iostreams::copy does; the chain is closed (flushing the
// decoder's last output) only when every read went through, so that after a
// decoder failure no further output reaches the files. The first `skip` decoded
// bytes are not handed on. Returns the bytes read.
std::uint64_t decode_into(std::istream& source, PayloadExtractor& extractor,
                          std::uint64_t skip = 0) {
    auto chain = io::compose(io::bzip2_decompressor(), extractor_sink{&extractor, skip});
    std::array<char, block_size> block;
    std::uint64_t read = 0;
    for (;;) {
        const std::streamsize got = source.rdbuf()->sgetn(block.data(), block_size);
        if (got <= 0) {
            break;
        }
        read += static_cast<std::uint64_t>(got);
        io::write(chain, block.data(), got);
    }
    io::close(chain, std::ios_base::out);
    return read;
}

// Decoded bytes in pieces of any size, handed to the extractor in chunks of
// exactly the sizes the decoder above hands on (4096 bytes, the last one shorter).
class chunked_sink {
public:
    explicit chunked_sink(PayloadExtractor& extractor) : sink_{&extractor} {}

    void write(const char* bytes, std::size_t left) {
        for (; filled_ == 0 && left >= chunk_size; bytes += chunk_size, left -= chunk_size) {
            sink_.write(bytes, block_size);
            handed_ += chunk_size;
        }
        while (left > 0) {
            const std::size_t take = std::min(chunk_.size() - filled_, left);
            std::memcpy(chunk_.data() + filled_, bytes, take);
            filled_ += take;
            bytes += take;
            left -= take;
            if (filled_ == chunk_.size()) {
                sink_.write(chunk_.data(), block_size);
                handed_ += chunk_size;
                filled_ = 0;
            }
        }
    }
    // The last, shorter chunk.
    void finish() {
        if (filled_ > 0) {
            sink_.write(chunk_.data(), static_cast<std::streamsize>(filled_));
            handed_ += filled_;
            filled_ = 0;
        }
    }
    // The bytes the extractor got, whole chunks only until the end.
    [[nodiscard]] std::uint64_t handed() const noexcept { return handed_; }

private:
    extractor_sink sink_;
    std::array<char, chunk_size> chunk_;
    std::size_t filled_ = 0;
    std::uint64_t handed_ = 0;
};

// The proven blocks, decoded ahead on other threads, into the extractor, in the
// sequential decoder's chunks. False when the block decoding itself stopped (no
// thread started, or one ran out of memory): `handed` then counts the bytes the
// extractor got, whole chunks only. What the extractor raises goes on to the
// caller.
bool decode_blocks_into(const BlockMap& blocks, PayloadExtractor& extractor,
                        std::uint64_t& handed) {
    std::optional<OrderedBlockReader> reader;
    {
        // A thread that did not start may leave errno set, which the failure
        // codes of the extraction go by.
        const int error_number = errno;
        const auto system_error_number = _doserrno;
        try {
            reader.emplace(blocks, block_decoding_threads());
        } catch (const std::exception&) {
        }
        errno = error_number;
        _doserrno = system_error_number;
    }
    if (!reader) {
        return false;
    }
    const auto next = [&reader]() -> std::optional<std::span<const char>> {
        try {
            return reader->next();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    chunked_sink chunks(extractor);
    for (auto piece = next(); piece; piece = next()) {
        if (piece->empty()) {
            chunks.finish();
            return true;
        }
        chunks.write(piece->data(), piece->size());
        handed = chunks.handed();
    }
    return false;
}

// The bytes the verification kept in the spool, into the extractor, in the
// sequential decoder's chunks. False when the spool does not give them back:
// `handed` then counts the bytes the extractor got, whole chunks only.
bool read_spool_into(const PayloadSpool& spool, PayloadExtractor& extractor,
                     std::uint64_t& handed) {
    std::vector<char> buffer;
    try {
        buffer.resize(spool_read_size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    chunked_sink chunks(extractor);
    for (const PayloadSpool::Extent& extent : spool.order()) {
        for (std::uint64_t at = 0; at < extent.size;) {
            const auto size =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), extent.size - at));
            if (!spool.read(extent.offset + at, buffer.data(), size)) {
                return false;
            }
            chunks.write(buffer.data(), size);
            handed = chunks.handed();
            at += size;
        }
    }
    chunks.finish();
    return true;
}

// The source's bytes by their proven blocks; should the block decoding stop,
// the sequential decoder takes over, so that the extraction succeeds or fails
// exactly as that decoder alone makes it. It decodes the payload again from its
// start (the block decoding never moved the source) and hands on only what
// follows the bytes the extractor has: they are the same bytes, the map being
// proven, and the extractor has whole chunks only, so every chunk after them is
// the one the sequential decoder alone hands it, and so is every notification.
// Decoding the start twice costs time only where the machine is out of threads
// or memory, and needs no way to start that decoder inside the stream. The
// reader and its threads are gone before it runs.
std::uint64_t decode_by_blocks(std::istream& source, const BlockMap& blocks,
                               PayloadExtractor& extractor) {
    std::uint64_t handed = 0;
    if (decode_blocks_into(blocks, extractor, handed)) {
        source.seekg(0, std::ios_base::end);
        return blocks.data().size();
    }
    return decode_into(source, extractor, handed);
}

// The source's bytes as the verification kept them; should the spool not give
// them back, the sequential decoder goes on after the bytes the extractor has,
// as above.
std::uint64_t read_spool(std::istream& source, const PayloadSpool& spool,
                         PayloadExtractor& extractor) {
    std::uint64_t handed = 0;
    if (read_spool_into(spool, extractor, handed)) {
        source.seekg(0, std::ios_base::end);
        return spool.source_size();
    }
    return decode_into(source, extractor, handed);
}

std::wstring path_of(const std::exception& e) {
    if (const auto* fs_error = dynamic_cast<const boost::filesystem::filesystem_error*>(&e)) {
        return fs_error->path1().wstring();
    }
    return {};
}

} // namespace

bool extract_payload(std::istream& source, PayloadFolders folders, notification_handler handler) {
    return extract_payload(source, std::move(folders), std::move(handler), BlockMap());
}

bool extract_payload(std::istream& source, PayloadFolders folders, notification_handler handler,
                     const BlockMap& blocks) {
    PayloadSpool none;
    return extract_payload(source, std::move(folders), std::move(handler), blocks, none);
}

bool extract_payload(std::istream& source, PayloadFolders folders, notification_handler handler,
                     const BlockMap& blocks, PayloadSpool& spool) {
    // The spool is read once; its room on disk is given back whatever the end.
    const ScopeExit closing([&spool] { spool.close(); });
    const auto notify = [&handler](notification n) {
        return handler ? handler(std::move(n)) : notification::result::proceed;
    };
    std::wstring current_path;
    std::optional<PayloadExtractor> extractor;
    try {
        errno = 0;
        _doserrno = 0;
        notify(notify::started{});
        extractor.emplace(std::move(folders), handler);
        std::uint64_t source_bytes = 0;
        try {
            const std::span<const std::byte> bytes = unread_bytes(source);
            source_bytes = spool.kept_for(bytes)      ? read_spool(source, spool, *extractor)
                           : blocks.proven_for(bytes) ? decode_by_blocks(source, blocks, *extractor)
                                                      : decode_into(source, *extractor);
            extractor->finish_trailing_empty_entries();
        } catch (...) {
            current_path = extractor->current_target();
            throw;
        }
        if (extractor->total() != 0 && extractor->done() == extractor->total()) {
            // The handler may still refer to the table's entries while it hears
            // of the end: the extractor goes after it.
            notify(notify::finished{source_bytes, extractor->total()});
            extractor.reset();
            return true;
        }
        current_path = extractor->current_target();
        throw_compress_error(compress_error::unexpected_error);
    } catch (const std::exception& e) {
        extractor.reset(); // closes a file still open; its partial content stays
        const std::error_code code = error_code_of(e);
        if (current_path.empty()) {
            current_path = path_of(e);
        }
        notify(notify::failed{code, std::move(current_path)});
        return false;
    }
}

} // namespace vt
