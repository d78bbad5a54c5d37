#include "payload/verify.h"

#include "support/memstream.h"

#include <boost/iostreams/compose.hpp>
#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/filter/bzip2.hpp>

#include <exception>

namespace io = boost::iostreams;

namespace vt {
namespace {

// Discards what it is given, and calls the pulse for every chunk.
class pulsing_null_sink {
public:
    using char_type = char;
    using category = io::sink_tag;

    explicit pulsing_null_sink(const Pulse& pulse) : pulse_(&pulse) {}
    std::streamsize write(const char*, std::streamsize size) {
        if (*pulse_) {
            (*pulse_)();
        }
        return size;
    }

private:
    const Pulse* pulse_;
};

} // namespace

bool verify_payload(std::istream& source, const Pulse& pulse) {
    std::streamsize read = 0;
    try {
        auto chain = io::compose(io::bzip2_decompressor(), pulsing_null_sink(pulse));
        read = io::copy(source, chain, 4096);
    } catch (const std::exception&) {
        return false;
    }
    return read > 0 && source.good() &&
           std::istream::traits_type::eq_int_type(source.peek(), std::istream::traits_type::eof());
}

bool verify_payload(std::istream& source, BlockMap& blocks, const Pulse& pulse) {
    blocks = {};
    const std::span<const std::byte> bytes = unread_bytes(source);
    const unsigned threads = block_decoding_threads();
    if (!bytes.empty() && threads > 1) {
        try {
            blocks = BlockMap::prove(bytes, threads, pulse);
        } catch (const std::exception&) {
            blocks = {};
        }
        if (blocks.proven()) {
            source.seekg(0, std::ios_base::end);
            return true;
        }
    }
    return verify_payload(source, pulse);
}

} // namespace vt
