#include "payload/extract.h"

#include "payload/compress_error.h"
#include "payload/error_translation.h"
#include "payload/extractor.h"
#include "payload/ordered_blocks.h"
#include "support/memstream.h"

#include <boost/filesystem/exception.hpp>
#include <boost/iostreams/compose.hpp>
#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/operations.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace io = boost::iostreams;

namespace vt {
namespace {

constexpr std::streamsize block_size = 4096;
constexpr std::size_t chunk_size = 4096; // the same, for counting bytes

// Hands the decoder's output to the extractor, offering the rest of a chunk again
// until all of it is taken.
struct extractor_sink {
    using char_type = char;
    using category = io::sink_tag;

    PayloadExtractor* extractor;

    std::streamsize write(const char* s, std::streamsize n) {
        std::streamsize taken = 0;
        while (taken < n) {
            taken += extractor->write(s + taken, n - taken);
        }
        return n;
    }
};

// The compressed source through the bzip2 decoder into the extractor, in reads of
// 4096 bytes, as boost::iostreams::copy does; the chain is closed (flushing the
// decoder's last output) only when every read went through, so that after a
// decoder failure no further output reaches the files. Returns the bytes read.
std::uint64_t decode_into(std::istream& source, PayloadExtractor& extractor) {
    auto chain = io::compose(io::bzip2_decompressor(), extractor_sink{&extractor});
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

// The same from the proven blocks of the source's bytes, decoded ahead on other
// threads. The extractor gets the decoded bytes in chunks of exactly the sizes
// the decoder above hands on (4096 bytes, the last one shorter), whatever the
// blocks' sizes.
std::uint64_t decode_blocks_into(std::istream& source, const BlockMap& blocks,
                                 PayloadExtractor& extractor) {
    OrderedBlockReader reader(blocks, block_decoding_threads());
    extractor_sink sink{&extractor};
    std::array<char, chunk_size> chunk;
    std::size_t filled = 0;
    for (auto piece = reader.next(); !piece.empty(); piece = reader.next()) {
        const char* bytes = piece.data();
        std::size_t left = piece.size();
        for (; filled == 0 && left >= chunk_size; bytes += chunk_size, left -= chunk_size) {
            sink.write(bytes, block_size);
        }
        while (left > 0) {
            const std::size_t take = std::min(chunk.size() - filled, left);
            std::memcpy(chunk.data() + filled, bytes, take);
            filled += take;
            bytes += take;
            left -= take;
            if (filled == chunk.size()) {
                sink.write(chunk.data(), block_size);
                filled = 0;
            }
        }
    }
    if (filled > 0) {
        sink.write(chunk.data(), static_cast<std::streamsize>(filled));
    }
    source.seekg(0, std::ios_base::end);
    return blocks.data().size();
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
            source_bytes = blocks.proven_for(unread_bytes(source))
                               ? decode_blocks_into(source, blocks, *extractor)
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
