// bench_host.h: a host for measuring the module's own cost. Its services
// answer in constant time from tables resolved before the first call: the
// variables from a small hash table (the slot from the name's length, its
// last character and the concept code), the balance from the thread's
// current loan, the concept file from a short list of records each
// compared as one word; rows go into a fixed ring and trace records are
// only counted. Registered as a version-1 binding with one results queue for
// the process, so that several host threads share that queue as the
// module's one-queue rule has them. Set up from one thread before the
// calls; called from any number of threads.
#ifndef DORVA_BENCH_BENCH_HOST_H_
#define DORVA_BENCH_BENCH_HOST_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dorva/dorva.h"
#include "dorva/layout.h"

namespace dorva::bench {

struct BenchVariable {
  std::string name;  // matched ignoring ASCII case
  std::string concept_code;
  std::string value;
};

// Registers the bench host with the module, with these answers.
void SetUpBenchHost(const std::vector<BenchVariable>& variables,
                    const std::vector<std::string>& concept_codes);

// The calling thread's records, to be filled before its calls.
struct BenchRecords {
  std::array<unsigned char, DORVA_MSP_SIZE> msp{};
  std::array<unsigned char, DORVA_CMP_SIZE> cmp{};
  std::array<unsigned char, DORVA_CPR_SIZE> cpr{};
  std::array<unsigned char, DORVA_TNM_SIZE> tnm{};
  double balance = 0;  // what O_SLDMSP answers
};
BenchRecords& ThisThreadBenchRecords();

// Rows added to the one queue so far, by every thread.
std::uint64_t BenchRowsAdded();
// Stretches among them: runs of rows added by one thread in a row, counted
// by the hosts set up after CountBenchStretches(true) (off at first), from
// their set-up on.
void CountBenchStretches(bool on);
std::uint64_t BenchStretches();
// The last row added: TAB:Cpto and TAB:Valor.
std::string LastRowCode();
double LastRowAmount();

}  // namespace dorva::bench

#endif  // DORVA_BENCH_BENCH_HOST_H_
