// The blocks of a proven map decoded on several threads and read back strictly in
// order, as if one decoder read the payload from start to end. A few blocks are
// decoded ahead of the reader, each holding at most a bounded number of bytes
// until it is read, so memory stays the same for a payload of any size (the
// window's slots are used again, block after block).
#pragma once

#include "payload/block_map.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace vt {

class OrderedBlockReader {
public:
    // Starts `threads` decoding threads (at least one) over a proven map; raises
    // std::system_error when none starts.
    OrderedBlockReader(const BlockMap& map, unsigned threads);
    // Stops the decoding threads, wherever they are.
    ~OrderedBlockReader();
    OrderedBlockReader(const OrderedBlockReader&) = delete;
    OrderedBlockReader& operator=(const OrderedBlockReader&) = delete;

    // The next decoded bytes, valid until the next call; empty after the last.
    // Raises boost::iostreams::bzip2_error when a block no longer decodes, or
    // what a decoding thread met (out of memory).
    std::span<const char> next();

private:
    struct Slot {
        std::deque<std::vector<char>> pieces;
        std::size_t queued = 0; // bytes in `pieces`
        bool done = false;
        bool failed = false;
        std::exception_ptr error;
    };

    // The slot of a block in the window: a block is decoded only when the block
    // that had its slot before has been read.
    Slot& slot_of(std::size_t block) noexcept { return slots_[block % window_]; }
    void decode_blocks() noexcept;
    bool deliver(std::size_t block, std::vector<char>& piece);
    std::vector<char> spare_piece();

    const BlockMap& map_;
    std::size_t window_; // blocks decoded ahead, counting the one being read
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::size_t next_to_decode_ = 0;
    std::size_t reading_ = 0;
    bool stopping_ = false;
    std::vector<char> held_; // the piece last handed out
    std::vector<std::vector<char>> spares_;
    std::vector<std::thread> threads_;
};

} // namespace vt
