// The extraction: the payload stream becomes installed files.
#pragma once

#include "payload/block_map.h"
#include "payload/destination.h"
#include "payload/notification.h"

#include <istream>

namespace vt {

// Decodes the compressed archive from `source` (at its start when decoding begins)
// and writes every entry that the handler does not skip to its target. True when
// the whole archive was consumed and every written file matched its CRC-32. On any
// failure the handler receives `failed` once, last, and files written so far stay
// on disk for the caller to roll back.
bool extract_payload(std::istream& source, PayloadFolders folders, notification_handler handler);

// The same; when `blocks` holds, by the time `started` has been answered, the map
// that the verification proved for exactly the stream's remaining bytes, the
// blocks are decoded on several threads and handed to the files in order, in
// pieces of at most 4096 bytes, as the sequential decoder hands them. Should no
// decoding thread start, or one run out of memory, the sequential decoder goes
// on from the bytes already handed over: the result, the notifications and the
// failure codes are the sequential decoder's.
bool extract_payload(std::istream& source, PayloadFolders folders, notification_handler handler,
                     const BlockMap& blocks);

// The same; when `spool` holds, by the time `started` has been answered, the
// decoded bytes that the verification kept of exactly the stream's remaining
// bytes, the files get them from there, in the same pieces, and nothing is
// decoded; should the spool not give them back, the sequential decoder goes on
// as above. The spool is closed, and so removed, when the extraction ends.
bool extract_payload(std::istream& source, PayloadFolders folders, notification_handler handler,
                     const BlockMap& blocks, PayloadSpool& spool);

} // namespace vt
