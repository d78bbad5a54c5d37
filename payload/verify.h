// The verification pass: the whole bzip2 stream is decoded and discarded, so that
// a damaged payload is found before any file is touched.
#pragma once

#include "payload/block_map.h"
#include "payload/pulse.h"

#include <istream>

namespace vt {

// True when the stream, read from its current position to its end, is sound
// bzip2 data. Raises nothing; the stream is left at its end.
[[nodiscard]] bool verify_payload(std::istream& source, const Pulse& pulse = {});

// The same; when the stream is a view of memory and the machine has more than one
// processor, the blocks are decoded on several threads, and a payload whose
// blocks all check out leaves their proven map in `blocks` for the extraction.
// Anything the blocks cannot prove is decoded from start to end as above.
// `pulse` is called on the calling thread for every chunk or block it decodes.
[[nodiscard]] bool verify_payload(std::istream& source, BlockMap& blocks, const Pulse& pulse = {});

// The same, keeping the decoded bytes in `spool` (when it is open and the stream
// is a view of memory) for the extraction, which then decodes nothing. A spool
// that cannot be written changes nothing but that: the verdict and the map are
// the same, and the extraction decodes the payload again.
[[nodiscard]] bool verify_payload(std::istream& source, BlockMap& blocks, PayloadSpool& spool,
                                  const Pulse& pulse = {});

} // namespace vt
