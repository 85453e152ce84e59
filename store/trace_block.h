// trace_block.h: a run's trace as the store keeps it: the trace lines of
// a batch of consecutive loans, each ended by a line feed, as one block
// compressed with zstd. DecodeTraceBlock gives back the very bytes that
// were encoded, or refuses a block that is not one (any bytes may come
// from a damaged store: no undefined behaviour, no allocation beyond the
// size the block claims, itself bounded). Pure functions, callable from
// any thread.
#ifndef DORVA_STORE_TRACE_BLOCK_H_
#define DORVA_STORE_TRACE_BLOCK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dorva::store {

// A run's trace gathered into blocks as the calls hand it on: each block
// the lines of up to `loans_per_block` consecutive loans (fewer when its
// text passes `max_bytes`), so that one loan's lines are found by
// decoding one block. Used on one thread.
class TraceBlocks {
 public:
  struct Block {
    std::int64_t number = 0, first_loan = 0, loans = 0, lines = 0;
    std::string text;  // the lines, each ended by a line feed
  };

  explicit TraceBlocks(std::int64_t loans_per_block = 2048, std::size_t max_bytes = std::size_t{4} << 20)
      : loans_per_block_(loans_per_block), max_bytes_(max_bytes) {}

  // One call's lines (each ended by a line feed); returns their count. A
  // call that leaves no line joins no block.
  std::int64_t Add(std::int64_t loan, std::string_view trace);
  // Whether the block being filled is full, and it taken (the next one
  // starts empty); Take of the last one at the end of the run, when not
  // empty.
  bool full() const { return block_.loans >= loans_per_block_ || block_.text.size() >= max_bytes_; }
  bool empty() const { return block_.loans == 0; }
  Block Take();

 private:
  std::int64_t loans_per_block_;
  std::size_t max_bytes_;
  std::int64_t next_number_ = 0;
  Block block_;
};

// The largest trace text of one block that is decoded (a block is written
// for far less: a batch of loans).
inline constexpr std::size_t kMaxTraceBlockBytes = std::size_t{1} << 30;

// Appends the compressed form of `text` to `out` (cleared first).
void EncodeTraceBlock(std::string_view text, std::string& out);

// The text of `block`, which must be `size` bytes long once decoded.
// False with `error` saying what does not match, to follow "the trace
// block" ("does not decode (...)").
bool DecodeTraceBlock(std::string_view block, std::size_t size, std::string& text, std::string& error);

}  // namespace dorva::store

#endif  // DORVA_STORE_TRACE_BLOCK_H_
