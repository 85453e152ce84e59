// scenario.h: a payroll-run scenario held in memory. Each loan is kept as
// the two record images that the run copies into the thread's MSP:RECORD
// and CMP:RECORD buffers before its call, byte for byte as the module reads
// them, plus the balance that O_SLDMSP answers for it. The period and the
// payroll type are kept the same way, as CPR:RECORD and TNM:RECORD images.
// Filled by the loader or a store (the loans of one array on several
// threads at once, each loan by one), then settled by the run.
#ifndef DORVA_SCENARIO_H_
#define DORVA_SCENARIO_H_

#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "dorva/layout.h"
#include "platform/zeroed_memory.h"

namespace dorva::scenario {

struct LoanImage {
  std::array<unsigned char, DORVA_MSP_SIZE> msp{};
  std::array<unsigned char, DORVA_CMP_SIZE> cmp{};
  double balance = 0;
};

// The loans in file order, in blocks of fixed size: appending never moves
// or copies the loans already read, so the peak memory of a large file is
// the loans themselves. Blocks come zeroed from the system, which is every
// loan blank: no pass over them before the loans are read in.
class LoanArray {
 public:
  static constexpr std::size_t kBlockLoans = 1024;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  LoanImage& operator[](std::size_t i) { return blocks_[i / kBlockLoans][i % kBlockLoans]; }
  const LoanImage& operator[](std::size_t i) const { return blocks_[i / kBlockLoans][i % kBlockLoans]; }
  // Appends a loan with every field blank, zero or without a date.
  LoanImage& AppendBlank() {
    if (size_ == blocks_.size() * kBlockLoans) {
      owned_.push_back(NewBlock());
      blocks_.push_back(owned_.back().get());
    }
    return (*this)[size_++];
  }
  // For readers that fill loans on several threads: makes the array `n`
  // blank loans at once (any it held are dropped), in one piece of memory
  // from the system (in large pages where it has them), each page made by
  // the thread that first writes a loan on it. Different loans may then be
  // filled on different threads at once.
  void MakeBlank(std::size_t n) {
    clear();
    const std::size_t blocks = (n + kBlockLoans - 1) / kBlockLoans;
    region_ = platform::ZeroedMemory(blocks * kBlockLoans * sizeof(LoanImage));
    auto* first = static_cast<LoanImage*>(region_.data());
    blocks_.resize(blocks);
    for (std::size_t b = 0; b < blocks; ++b) blocks_[b] = first + b * kBlockLoans;
    size_ = n;
  }
  // Keeps the first `n` loans (n <= size()); those after are made blank
  // again, their memory kept for loans appended later.
  void Truncate(std::size_t n) {
    for (std::size_t i = n; i < size_; ++i) (*this)[i] = LoanImage{};
    if (n < size_) size_ = n;
  }
  void clear() {
    blocks_.clear();
    owned_.clear();
    region_ = platform::ZeroedMemory();
    size_ = 0;
  }

 private:
  struct FreeBlock {
    void operator()(LoanImage* block) const { std::free(block); }
  };
  using Block = std::unique_ptr<LoanImage[], FreeBlock>;

  static_assert(std::is_trivially_copyable_v<LoanImage>,
                "a loan is plain bytes: zeroed memory holds blank ones");
  static Block NewBlock() {
    auto* block = static_cast<LoanImage*>(std::calloc(kBlockLoans, sizeof(LoanImage)));
    if (block == nullptr) throw std::bad_alloc();
    return Block(block);
  }

  std::vector<LoanImage*> blocks_;
  std::vector<Block> owned_;       // the blocks AppendBlank made
  platform::ZeroedMemory region_;  // the loans MakeBlank made
  std::size_t size_ = 0;
};

// One answer of VARCPTGEN: `value` for `name` (ASCII case ignored) and
// `concept_code` (trailing spaces ignored).
struct Variable {
  std::string name;
  std::string concept_code;
  std::string value;
};

struct Scenario {
  std::array<unsigned char, DORVA_CPR_SIZE> cpr{};  // period: F_Ini, F_Fin
  std::array<unsigned char, DORVA_TNM_SIZE> tnm{};  // payroll type: dias_p, fac_seg, div_seg
  std::vector<std::string> concepts;                // codes of the concept file CPT
  std::vector<Variable> variables;
  LoanArray loans;
};

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_H_
