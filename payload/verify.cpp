/*
 * Checks that a bzip2 payload decodes cleanly before anything uses it. There are two ways: a
 * single sequential pass through a sink that drops or spools the output, or, when unread_bytes
 * gives a non-empty span and more than one decoding thread is available, BlockMap::prove over that
 * memory. A parallel attempt that fails or proves nothing falls back to the sequential pass after
 * the spool is restarted. The spool is kept only when the pass that filled it was sound.
 */
#include "payload/verify.h"

#include "support/memstream.h"

#include <boost/iostreams/compose.hpp>
#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/filter/bzip2.hpp>

#include <exception>

namespace io = boost::iostreams;

namespace vt {
namespace {

// Discards what it is given, or hands it to a spool, and calls the pulse for
// every chunk.
class pulsing_sink {
public:
    using char_type = char;
    using category = io::sink_tag;

    pulsing_sink(const Pulse& pulse, PayloadSpool::Writer* spool) : pulse_(&pulse), spool_(spool) {}
    // Always reports the whole chunk as taken, so the copy never retries a partial write. The
    // pulse runs before the bytes are appended.
    std::streamsize write(const char* bytes, std::streamsize size) {
        // An empty pulse tests false here and is skipped.
        if (*pulse_) {
            (*pulse_)();
        }
        if (spool_ != nullptr) {
            spool_->append(bytes, static_cast<std::size_t>(size));
        }
        return size;
    }

private:
    // Points at the caller's pulse, so the sink must not outlive the call that built it.
    const Pulse* pulse_;
    PayloadSpool::Writer* spool_;
};

bool verify_sequentially(std::istream& source, const Pulse& pulse, PayloadSpool::Writer* spool) {
    std::streamsize read = 0;
    try {
        auto chain = io::compose(io::bzip2_decompressor(), pulsing_sink(pulse, spool));
        // A decoding error surfaces as an exception and becomes false. The count stays 0 for an
        // empty stream, which therefore fails too.
        read = io::copy(source, chain, 4096);
    } catch (const std::exception&) {
        return false;
    }
    return read > 0 && source.good() &&
           std::istream::traits_type::eq_int_type(source.peek(), std::istream::traits_type::eof());
}

} // namespace

bool verify_payload(std::istream& source, const Pulse& pulse) {
    return verify_sequentially(source, pulse, nullptr);
}

// The default spool's own test decides whether it collects anything.
bool verify_payload(std::istream& source, BlockMap& blocks, const Pulse& pulse) {
    PayloadSpool none;
    return verify_payload(source, blocks, none, pulse);
}

bool verify_payload(std::istream& source, BlockMap& blocks, PayloadSpool& spool,
                    const Pulse& pulse) {
    // Both outputs are reset first, so a map or spool left from an earlier payload never survives
    // this call.
    blocks = {};
    spool.restart();
    const std::span<const std::byte> bytes = unread_bytes(source);
    // Spooling needs a spool that tests true and in-memory bytes to pair its extents with.
    // Otherwise a null pointer disables it on both paths.
    PayloadSpool* const spooled = spool && !bytes.empty() ? &spool : nullptr;
    const unsigned threads = block_decoding_threads();
    if (!bytes.empty() && threads > 1) {
        try {
            blocks = BlockMap::prove(bytes, threads, pulse, spooled);
        } catch (const std::exception&) {
            blocks = {};
        }
        if (blocks.proven()) {
            // A proven payload leaves the stream at its end, as the sequential pass does.
            source.seekg(0, std::ios_base::end);
            return true;
        }
    }
    // Drops anything the parallel attempt may have spooled before it gave up.
    spool.restart();
    if (spooled == nullptr) {
        return verify_sequentially(source, pulse, nullptr);
    }
    PayloadSpool::Writer writer(spool);
    const bool sound = verify_sequentially(source, pulse, &writer);
    // The extents are taken whatever the verdict, but kept with the bytes only when the pass was
    // sound.
    std::vector<PayloadSpool::Extent> order = writer.take();
    if (sound) {
        spool.keep(bytes, std::move(order));
    } else {
        spool.restart();
    }
    return sound;
}

} // namespace vt
