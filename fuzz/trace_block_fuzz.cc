// The store's trace blocks over arbitrary bytes, as a damaged store may
// hold them: a block is refused or gives back exactly the size it claims,
// and any text encoded decodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "store/trace_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t claimed = 0;
  std::memcpy(&claimed, data, sizeof claimed);
  claimed %= (1u << 20) + 1;  // a block's size as a store's row may give it, bounded for the fuzzer
  const std::string_view block(reinterpret_cast<const char*>(data) + 4, size - 4);
  std::string text, error;
  if (dorva::store::DecodeTraceBlock(block, claimed, text, error)) {
    FUZZ_CHECK(text.size() == claimed, "a decoded block has the size it claims");
  } else {
    FUZZ_CHECK(text.empty() && !error.empty(), "a refused block says why and gives nothing");
  }
  std::string encoded, back;
  dorva::store::EncodeTraceBlock(block, encoded);
  FUZZ_CHECK(dorva::store::DecodeTraceBlock(encoded, block.size(), back, error) && back == block,
             "a text encoded decodes to itself");
  return 0;
}
