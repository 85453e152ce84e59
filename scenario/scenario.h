// scenario.h: a payroll-run scenario held in memory. Each loan is kept as
// the two record images that the run copies into the thread's MSP:RECORD
// and CMP:RECORD buffers before its call, byte for byte as the module reads
// them, plus the balance that O_SLDMSP answers for it. The period and the
// payroll type are kept the same way, as CPR:RECORD and TNM:RECORD images.
#ifndef DORVA_SCENARIO_H_
#define DORVA_SCENARIO_H_

#include <array>
#include <cstddef>
#include <memory>
#include <string>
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
// the loans themselves.
class LoanArray {
 public:
  static constexpr std::size_t kBlockLoans = 4096;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  LoanImage& operator[](std::size_t i) { return blocks_[i / kBlockLoans][i % kBlockLoans]; }
  const LoanImage& operator[](std::size_t i) const { return blocks_[i / kBlockLoans][i % kBlockLoans]; }
  // Appends a loan with every field blank, zero or without a date.
  LoanImage& AppendBlank() {
    if (size_ % kBlockLoans == 0) blocks_.push_back(std::make_unique<LoanImage[]>(kBlockLoans));
    LoanImage& loan = (*this)[size_++];
    loan = LoanImage{};
    return loan;
  }
  // For readers that fill loans on several threads: makes room for `n`
  // loans in all (n >= size()), whose new blocks do not exist yet: each
  // must be made by MakeBlock before its loans are used (a block made
  // already is kept). Both on one thread, before the loans are filled.
  void Grow(std::size_t n) {
    blocks_.resize((n + kBlockLoans - 1) / kBlockLoans);
    size_ = n;
  }
  void MakeBlock(std::size_t block) {
    if (!blocks_[block]) blocks_[block] = std::make_unique<LoanImage[]>(kBlockLoans);
  }
  void clear() {
    blocks_.clear();
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<LoanImage[]>> blocks_;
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
