#include "store/trace_block.h"

#include <zstd.h>

#include <memory>
#include <new>

namespace dorva::store {
namespace {

// zstd's fastest regular level: the trace is written by every traced run
// and read back only when someone asks for it.
constexpr int kLevel = 1;

}  // namespace

std::int64_t TraceBlocks::Add(std::int64_t loan, std::string_view trace) {
  if (trace.empty()) return 0;
  std::int64_t lines = 0;
  for (const char c : trace) lines += c == '\n';
  if (trace.back() != '\n') ++lines;  // a last line without its line feed
  if (block_.loans == 0) block_.first_loan = loan;
  block_.loans = loan - block_.first_loan + 1;
  block_.lines += lines;
  block_.text.append(trace);
  if (trace.back() != '\n') block_.text.push_back('\n');
  return lines;
}

TraceBlocks::Block TraceBlocks::Take() {
  Block taken = std::move(block_);
  taken.number = next_number_++;
  block_ = Block{};
  return taken;
}

void EncodeTraceBlock(std::string_view text, std::string& out) {
  // One context a thread, made once: a run encodes a block per batch.
  thread_local const std::unique_ptr<ZSTD_CCtx, std::size_t (*)(ZSTD_CCtx*)> ctx = [] {
    std::unique_ptr<ZSTD_CCtx, std::size_t (*)(ZSTD_CCtx*)> c(ZSTD_createCCtx(), ZSTD_freeCCtx);
    ZSTD_CCtx_setParameter(c.get(), ZSTD_c_compressionLevel, kLevel);
    // The frame's own checksum of its content: a damaged block is refused
    // by the decoding already, before the seal is checked.
    ZSTD_CCtx_setParameter(c.get(), ZSTD_c_checksumFlag, 1);
    return c;
  }();
  out.resize(ZSTD_compressBound(text.size()));
  const std::size_t n = ZSTD_compress2(ctx.get(), out.data(), out.size(), text.data(), text.size());
  // Compressing into a buffer of the bound cannot fail but for memory.
  if (ZSTD_isError(n)) throw std::bad_alloc();
  out.resize(n);
}

bool DecodeTraceBlock(std::string_view block, std::size_t size, std::string& text, std::string& error) {
  text.clear();
  if (size > kMaxTraceBlockBytes) {
    error = "says it holds " + std::to_string(size) + " bytes, more than a block holds";
    return false;
  }
  const unsigned long long claimed = ZSTD_getFrameContentSize(block.data(), block.size());
  if (claimed == ZSTD_CONTENTSIZE_ERROR || claimed == ZSTD_CONTENTSIZE_UNKNOWN) {
    error = "is not a compressed block";
    return false;
  }
  if (claimed != size) {
    error = "holds " + std::to_string(claimed) + " bytes where " + std::to_string(size) + " were written";
    return false;
  }
  text.resize(size);
  const std::size_t n = ZSTD_decompress(text.data(), text.size(), block.data(), block.size());
  if (ZSTD_isError(n) || n != size) {
    error = ZSTD_isError(n) ? std::string("does not decode (") + ZSTD_getErrorName(n) + ")"
                            : std::string("is shorter than it says");
    text.clear();
    return false;
  }
  return true;
}

}  // namespace dorva::store
