// scenario.h: a payroll-run scenario held in memory. Each loan is kept as
// the two record images that the run copies into the thread's MSP:RECORD
// and CMP:RECORD buffers before its call, byte for byte as the module reads
// them, plus the balance that O_SLDMSP answers for it. The period and the
// payroll type are kept the same way, as CPR:RECORD and TNM:RECORD images.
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

namespace dorva::scenario {

struct LoanImage {
  std::array<unsigned char, DORVA_MSP_SIZE> msp{};
  std::array<unsigned char, DORVA_CMP_SIZE> cmp{};
  double balance = 0;
};

// The loans in file order, in blocks of fixed size: appending never moves
// or copies the loans already read, so the peak memory of a large file is
// the loans themselves. A block comes zeroed from the system (calloc), which
// is every loan blank: no pass over it before the loans are read in.
class LoanArray {
 public:
  static constexpr std::size_t kBlockLoans = 1024;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  LoanImage& operator[](std::size_t i) { return blocks_[i / kBlockLoans][i % kBlockLoans]; }
  const LoanImage& operator[](std::size_t i) const { return blocks_[i / kBlockLoans][i % kBlockLoans]; }
  // Appends a loan with every field blank, zero or without a date.
  LoanImage& AppendBlank() {
    if (size_ % kBlockLoans == 0) blocks_.push_back(NewBlock());
    return (*this)[size_++];
  }
  // For readers that fill loans on several threads: makes room for `n`
  // loans in all (n >= size()), whose new blocks do not exist yet. Called
  // before the loans are filled, on one thread.
  void Grow(std::size_t n) {
    blocks_.resize((n + kBlockLoans - 1) / kBlockLoans);
    size_ = n;
  }
  // Makes block `block` (the loans from block * kBlockLoans) with every
  // loan blank, if it was not made yet; must come before its loans are
  // used. Different blocks may be made and filled on different threads at
  // once.
  void MakeBlock(std::size_t block) {
    if (!blocks_[block]) blocks_[block] = NewBlock();
  }
  void clear() {
    blocks_.clear();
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

  std::vector<Block> blocks_;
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
