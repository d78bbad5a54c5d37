/*
 * Decodes a proven map's blocks on worker threads that claim block indices in order and queue each
 * block's output, in 64 KiB pieces, in that block's slot of a ring one slot larger than the thread
 * count. On the reader's thread, next() hands out the slot of block `reading_` piece by piece,
 * then frees the slot once the block is done. One mutex and one condition variable guard all
 * shared state, and every change is followed by notify_all so both sides recheck their waits. A
 * block is claimed only while it lies within `window_` of the block being read.
 */
#include "payload/ordered_blocks.h"

#include <boost/iostreams/filter/bzip2.hpp>

#include <algorithm>
#include <optional>

namespace vt {
namespace {

// Every delivered piece is 64 KiB except a block's last one, which may be shorter.
constexpr std::size_t piece_size = 64 * 1024;
// What a block may hold before its reader takes it: a block of runs can decode
// to 45 MB, which is then handed over a megabyte at a time.
constexpr std::size_t most_queued = 1024 * 1024;

} // namespace

OrderedBlockReader::OrderedBlockReader(const BlockMap& map, unsigned threads)
    : map_(map), window_(std::max(1u, threads) + 1), slots_(window_) {
    try {
        for (unsigned i = 0; i < std::max(1u, threads); ++i) {
            details::before_thread_start();
            threads_.emplace_back([this] { decode_blocks(); });
        }
    } catch (...) {
        // If a thread fails to start after others have started, it is dropped; the rest go on, and
        // the window keeps its size.
        if (threads_.empty()) {
            throw;
        }
    }
}

OrderedBlockReader::~OrderedBlockReader() {
    {
        const std::lock_guard lock(mutex_);
        // This is set under the lock so no waiter misses it between checking its predicate and
        // sleeping; deliver and the claim loop both return on it, so the joins below end.
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

// Reuses a piece returned through next() when one is available, so steady decoding needs no new
// buffers.
std::vector<char> OrderedBlockReader::spare_piece() {
    const std::lock_guard lock(mutex_);
    if (spares_.empty()) {
        std::vector<char> piece;
        piece.reserve(piece_size);
        return piece;
    }
    std::vector<char> piece = std::move(spares_.back());
    spares_.pop_back();
    piece.clear();
    return piece;
}

bool OrderedBlockReader::deliver(std::size_t block, std::vector<char>& piece) {
    std::unique_lock lock(mutex_);
    Slot& slot = slot_of(block);
    changed_.wait(lock, [&] {
        // Holds the decoding thread while the slot is full: with 1000 KiB queued, a 64 KiB piece
        // waits until the reader takes some. An empty queue always accepts a piece.
        return stopping_ || slot.queued == 0 || slot.queued + piece.size() <= most_queued;
    });
    // On a stop the piece is not moved, so it stays with the caller.
    if (stopping_) {
        return false;
    }
    slot.queued += piece.size();
    slot.pieces.push_back(std::move(piece));
    lock.unlock();
    changed_.notify_all();
    return true;
}

void OrderedBlockReader::decode_blocks() noexcept {
    std::optional<bzip2::BlockDecoder> decoder;
    for (;;) {
        std::size_t block = 0;
        {
            std::unique_lock lock(mutex_);
            // A thread waits while the next block's slot still belongs to an unread block: with
            // reading_ 5 and window_ 4, block 9 waits until next() moves past block 5.
            changed_.wait(lock, [&] {
                return stopping_ || next_to_decode_ == map_.blocks().size() ||
                       next_to_decode_ < reading_ + window_;
            });
            if (stopping_ || next_to_decode_ == map_.blocks().size()) {
                return;
            }
            block = next_to_decode_++;
        }
        bool ok = false;
        std::exception_ptr error;
        try {
            details::before_block(block);
            // Each thread makes one decoder and reuses it for every block it claims.
            if (!decoder) {
                decoder.emplace();
            }
            std::vector<char> piece = spare_piece();
            ok = decoder->decode(
                map_.data(), map_.blocks()[block], [&](const char* bytes, std::size_t size) {
                    while (size > 0) {
                        const std::size_t take = std::min(size, piece_size - piece.size());
                        piece.insert(piece.end(), bytes, bytes + take);
                        bytes += take;
                        size -= take;
                        if (piece.size() == piece_size) {
                            if (!deliver(block, piece)) {
                                // A stop is reported back to the decoder as false.
                                return false;
                            }
                            piece = spare_piece();
                        }
                    }
                    return true;
                });
            // Only a non-empty last piece is delivered, so next() returns an empty span only after
            // the last block.
            if (ok && !piece.empty()) {
                ok = deliver(block, piece);
            }
        } catch (...) {
            // An exception such as out of memory is kept in the slot and raised by next() on the
            // reader's thread, because this function is noexcept.
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            Slot& slot = slot_of(block);
            slot.done = true;
            // Failed covers both a decoder that returned false and a delivery cut off by the stop.
            slot.failed = !ok;
            slot.error = error;
        }
        changed_.notify_all();
    }
}

std::span<const char> OrderedBlockReader::next() {
    std::unique_lock lock(mutex_);
    // held_ returns to the spares only here, once the caller is finished with the span it backed.
    // A vector that was never filled, or was moved from, has no capacity and is skipped.
    if (held_.capacity() > 0) {
        spares_.push_back(std::move(held_));
        held_ = {};
    }
    for (;;) {
        if (reading_ == map_.blocks().size()) {
            return {};
        }
        Slot& slot = slot_of(reading_);
        // Queued pieces are handed out before the slot's end is checked, so bytes decoded before a
        // failure reach the caller first.
        if (!slot.pieces.empty()) {
            held_ = std::move(slot.pieces.front());
            slot.pieces.pop_front();
            slot.queued -= held_.size();
            lock.unlock();
            changed_.notify_all();
            return held_;
        }
        if (slot.done) {
            if (slot.error) {
                std::rethrow_exception(slot.error);
            }
            if (slot.failed) {
                throw boost::iostreams::bzip2_error(boost::iostreams::bzip2::data_error);
            }
            // The slot is free for the block `window_` places further on.
            slot.done = false;
            ++reading_;
            // The lock is released for the notify so a thread can claim block reading_ + window_ -
            // 1, which now owns the freed slot.
            lock.unlock();
            changed_.notify_all();
            lock.lock();
            continue;
        }
        // Waits for a piece or for the block's end; deliver and decode_blocks notify on both.
        changed_.wait(lock);
    }
}

} // namespace vt
