// The store's seals and trace blocks on their own: SHA-256 as published,
// digests that follow every value of their canonical form and nothing
// else, and trace blocks that come back byte for byte or not at all.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "store/loan_columns.h"
#include "store/seal.h"
#include "store/trace_block.h"

namespace dorva::store {
namespace {

// The message "abc" goes in as two pieces, so the digest must not depend on where a caller cuts
// its input. Finish also resets the hash, which is what lets one Sha256 object be used for several
// messages in turn.
TEST(Sha256, GivesThePublishedDigestInPiecesAsWhole) {
  Sha256 h;
  h.Add("a");
  h.Add("bc");
  EXPECT_EQ(DigestHex(h.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Finish starts again empty: the digest of nothing.
  EXPECT_EQ(DigestHex(h.Finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Digest back{};
  ASSERT_TRUE(ParseDigestHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", back));
  EXPECT_EQ(DigestHex(back), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Only the first two letters differ from the digest accepted above, so it is their upper case
  // alone that makes the parser refuse it: a digest has one spelling.
  EXPECT_FALSE(ParseDigestHex("BA7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", back));
  EXPECT_FALSE(ParseDigestHex("ba78", back));
}

// Builds a period in which the loans' values come from their index, so two neighbours differ. The
// inner loop goes by LoanColumns and each column's kind; a column added to that list is filled
// here, and tested below, with no further change.
scenario::Scenario SmallPeriod(std::size_t loans) {
  scenario::Scenario s;
  codec::StoreDate(s.cpr.data() + DORVA_CPR_F_INI, codec::PackedDate{1, 6, 2026});
  codec::StoreDate(s.cpr.data() + DORVA_CPR_F_FIN, codec::PackedDate{30, 6, 2026});
  codec::StoreReal(s.tnm.data() + DORVA_TNM_DIAS_P, 30);
  s.concepts = {"S002", "I001"};
  s.variables = {{"TASA", "I001", "2.5"}};
  for (std::size_t i = 0; i < loans; ++i) {
    scenario::LoanImage& loan = s.loans.AppendBlank();
    for (const LoanColumn& c : LoanColumns()) {
      switch (c.field.kind) {
        case scenario::FieldKind::kText:
          SetText(loan, c, "E" + std::to_string(i % 97));
          break;
        case scenario::FieldKind::kReal:
          // Not zero for any loan (the first gets 1000.25): LoanDigest's test steps each real
          // towards 0, and a step from 0 to 0 would change nothing.
          SetReal(loan, c, 1000.25 * static_cast<double>(i + 1));
          break;
        case scenario::FieldKind::kWhole:
          SetWhole(loan, c, static_cast<std::int32_t>(i));
          break;
        case scenario::FieldKind::kDate:
          // The day stays within 1 to 28, a valid day of January for any index: loan 27 gets the
          // 28th and loan 28 the 1st again.
          SetDate(loan, c, codec::PackedDate{static_cast<std::uint8_t>(1 + i % 28), 1, 2025});
          break;
      }
    }
  }
  return s;
}

// Every column takes part in a loan's digest; bytes a store does not keep
// (after a text's NUL) and the reals both stores read back alike (-0 as 0,
// any NaN) do not.
TEST(LoanDigest, FollowsEveryColumnAndOnlyWhatTheStoreKeeps) {
  const scenario::Scenario s = SmallPeriod(1);
  const Digest base = LoanDigest(0, s.loans[0]);
  EXPECT_NE(LoanDigest(1, s.loans[0]), base) << "the position";
  for (const LoanColumn& c : LoanColumns()) {
    // A fresh copy for each column, so that only one value differs from the base and a failure
    // names the column that the digest leaves out.
    scenario::LoanImage loan = s.loans[0];
    switch (c.field.kind) {
      case scenario::FieldKind::kText:
        SetText(loan, c, "X");
        break;
      case scenario::FieldKind::kReal:
        // The neighbouring double is the smallest change a real can have. A digest taken from a
        // rounded text of the amount would miss it.
        SetReal(loan, c, std::nextafter(GetReal(loan, c), 0.0));
        break;
      case scenario::FieldKind::kWhole:
        SetWhole(loan, c, GetWhole(loan, c) + 1);
        break;
      case scenario::FieldKind::kDate:
        SetDate(loan, c, codec::PackedDate{});
        break;
    }
    EXPECT_NE(LoanDigest(0, loan), base) << c.name;
  }
  const LoanColumn* text = nullptr;
  const LoanColumn* real = nullptr;
  for (const LoanColumn& c : LoanColumns()) {
    // The field must be wider than 3 bytes, since the test writes at offset + 3: "AB" takes bytes
    // 0 and 1, its NUL byte 2, and the stray 'Z' byte 3, still inside the field.
    if (c.field.kind == scenario::FieldKind::kText && c.field.width > 3 && text == nullptr) text = &c;
    if (c.field.kind == scenario::FieldKind::kReal && real == nullptr) real = &c;
  }
  ASSERT_NE(text, nullptr);
  ASSERT_NE(real, nullptr);
  scenario::LoanImage a = s.loans[0], b = s.loans[0];
  SetText(a, *text, "AB");
  SetText(b, *text, "AB");
  (text->record == Record::kMsp ? b.msp.data() : b.cmp.data())[text->field.offset + 3] =
      'Z';  // after the NUL
  // The two zeros compare equal but differ in their sign bit, as the two NaNs below do. Hashing
  // the raw eight bytes would give two digests for a loan that reads back the same.
  SetReal(a, *real, 0.0);
  SetReal(b, *real, -0.0);
  EXPECT_EQ(LoanDigest(0, a), LoanDigest(0, b));
  SetReal(a, *real, std::numeric_limits<double>::quiet_NaN());
  SetReal(b, *real, -std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(LoanDigest(0, a), LoanDigest(0, b));
}

TEST(PeriodDigest, IsTheSameOnAnyThreadsAndFollowsOrderSettingAndGap) {
  scenario::Scenario s = SmallPeriod(9000);
  const Digest one = ScenarioDigest(s, "", 1);
  // Seven threads against one: the loans' digests must enter the period's in index order,
  // whichever thread finishes first.
  EXPECT_EQ(ScenarioDigest(s, "", 7), one);
  EXPECT_NE(ScenarioDigest(s, "2026-05-01", 1), one) << "the gap recorded before it";

  // The same digest made by hand, which fixes the order of calls: Setting first, then Loan once
  // for each loan by rising index, then Finish. A caller that gets its loans one at a time can so
  // reach the digest of the whole scenario.
  PeriodDigest piecewise;
  piecewise.Setting(s, "");
  for (std::size_t i = 0; i < s.loans.size(); ++i) piecewise.Loan(LoanDigest(i, s.loans[i]));
  EXPECT_EQ(piecewise.Finish(), one);

  scenario::Scenario swapped = SmallPeriod(9000);
  std::swap(swapped.loans[10], swapped.loans[11]);
  EXPECT_NE(ScenarioDigest(swapped, "", 3), one) << "the loans' order";
  // SmallPeriod makes a loan from its index alone, so the first 8999 loans equal those of the base
  // and only the last one is missing.
  scenario::Scenario shorter = SmallPeriod(8999);
  EXPECT_NE(ScenarioDigest(shorter, "", 3), one) << "a loan less";
  // The unary plus turns each lambda into a plain function pointer. Without it every lambda has
  // its own type, and the braced list would have no common element type for the loop.
  for (auto change : {+[](scenario::Scenario& p) { p.concepts[1] = "I002"; },
                      +[](scenario::Scenario& p) { p.variables[0].value = "2.6"; },
                      +[](scenario::Scenario& p) { p.variables[0].name = "TASA2"; },
                      +[](scenario::Scenario& p) { codec::StoreReal(p.tnm.data() + DORVA_TNM_FAC_SEG, 1); },
                      +[](scenario::Scenario& p) {
                        codec::StoreDate(p.cpr.data() + DORVA_CPR_F_FIN, codec::PackedDate{29, 6, 2026});
                      }}) {
    scenario::Scenario changed = SmallPeriod(9000);
    change(changed);
    EXPECT_NE(ScenarioDigest(changed, "", 2), one);
  }
}

// The code is copied without a NUL, cut at the size of the array; copy returns how many characters
// went in, 4 for "I001", and length is what marks the end of the code.
run::PostedRow Row(const char* code, double amount) {
  run::PostedRow r;
  r.length = static_cast<std::uint8_t>(std::string_view(code).copy(r.code.data(), r.code.size()));
  r.amount = amount;
  return r;
}

// A run of two calls sealed after `previous`, with one thing changed.
struct RunParts {
  std::vector<run::PostedRow> rows_0{Row("I001", 12.5), Row("K001", 100)}, rows_1{Row("S002", 7.25)};
  std::string trace_0 = "due\ninterest 12.5\n", trace_1 = "not due\n";
  std::vector<run::WriteBack> wb_0{{"F_Ult_Int", "", "2026-06-30"}};
  dorva_call_facts facts{};
  // Filled by position: the values must keep the order in which SealedRunRecord declares its
  // fields.
  SealedRunRecord record{7, "2026-06-01",  "s", "e", "1.0", "1.0", "payroll", "dorva", 2, 3,
                         3, "I001 12.5\n", "",  "on"};
  // Only call 1 has a lowered installment; call 0 passes a null pointer in its place, so both
  // forms go into the base seal.
  std::optional<run::FinalInstallment> lowered_1 = run::FinalInstallment{40000, 2331};
  Digest period{}, previous{};

  Digest Seal() const {
    RunCanon canon;
    canon.Call(0, rows_0, trace_0, wb_0, &facts, nullptr);
    RunSeal seal;
    seal.Add(canon);  // in two sets, as a writer hands them on
    // The canon still holds call 0, already added to the seal. Without Clear the second Add would
    // take that call in again.
    canon.Clear();
    canon.Call(1, rows_1, trace_1, {}, &facts, lowered_1 ? &*lowered_1 : nullptr);
    seal.Add(canon);
    // The calls' digest is sealed together with the record, the period's digest and the previous
    // seal, so a change in any of the four must show.
    return SealOf(record, period, previous, seal.Finish());
  }
};

TEST(RunSeal, FollowsEveryPartOfTheRunAndItsChain) {
  const Digest base = RunParts{}.Seal();
  EXPECT_EQ(RunParts{}.Seal(), base);
  // Two changes move a boundary and nothing else. The rows stay I001, K001, S002 in that order,
  // and the joined traces stay the same text; only the call they belong to changes. The seal must
  // therefore mark where each call's rows and trace end.
  const std::vector<std::pair<const char*, void (*)(RunParts&)>> changes = {
      {"an amount", [](RunParts& r) { r.rows_0[1].amount = 100.01; }},
      {"a concept", [](RunParts& r) { r.rows_1[0] = Row("S003", 7.25); }},
      {"a row moved to the next call",
       [](RunParts& r) { r.rows_1.insert(r.rows_1.begin(), r.rows_0[1]), r.rows_0.pop_back(); }},
      {"a trace line", [](RunParts& r) { r.trace_0 = "due\ninterest 12.6\n"; }},
      {"a trace line moved",
       [](RunParts& r) { r.trace_0 = "due\n", r.trace_1 = "interest 12.5\nnot due\n"; }},
      {"a write-back", [](RunParts& r) { r.wb_0[0].after = "2026-06-29"; }},
      {"a fact", [](RunParts& r) { r.facts.insurance_outcome = 7; }},
      {"the user", [](RunParts& r) { r.record.os_user = "other"; }},
      {"the database role", [](RunParts& r) { r.record.db_role = "other"; }},
      {"the row count", [](RunParts& r) { r.record.rows = 4; }},
      {"the totals", [](RunParts& r) { r.record.totals = "I001 12.6\n"; }},
      {"the note", [](RunParts& r) { r.record.note = "rows removed"; }},
      {"the final-installment rule", [](RunParts& r) { r.record.final_installment = "off"; }},
      {"an installment not lowered", [](RunParts& r) { r.lowered_1.reset(); }},
      {"the installment used", [](RunParts& r) { r.lowered_1->used = 2331.01; }},
      {"the installment given", [](RunParts& r) { r.lowered_1->given = 4000; }},
      {"the period's digest", [](RunParts& r) { r.period[0] = 1; }},
      {"the previous seal", [](RunParts& r) { r.previous[31] = 1; }},
  };
  for (const auto& [what, change] : changes) {
    RunParts r;
    change(r);
    EXPECT_NE(r.Seal(), base) << what;
  }
}

TEST(TraceBlock, ComesBackByteForByte) {
  // A fixed seed, so a failing text comes again in the next run.
  std::mt19937_64 random(22);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4097}, std::size_t{3} << 20}) {
    std::string text;
    while (text.size() < size) {
      const std::size_t kind = random() % 3;
      // Repetitive lines mixed with single random bytes, NUL among the possible ones, and bare
      // newlines: text that packs well beside text that does not.
      text += kind == 0   ? "interest: 400000 * 0.24 * 15 / 360 = " + std::to_string(random() % 100000) + "\n"
              : kind == 1 ? std::string(1, static_cast<char>(random()))
                          : std::string("\n");
    }
    // The last piece may overshoot the size asked for; this cuts it back to exactly that size.
    text.resize(size);
    std::string block, back, error;
    EncodeTraceBlock(text, block);
    ASSERT_TRUE(DecodeTraceBlock(block, text.size(), back, error)) << error;
    EXPECT_EQ(back, text);
    if (size > 0) {
      EXPECT_FALSE(DecodeTraceBlock(block, text.size() + 1, back, error)) << "a size the block does not hold";
    }
  }
}

// Any damage to a block gives its text back whole or is refused, never
// another text.
TEST(TraceBlock, DamagedIsRefusedOrWhole) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "loan " + std::to_string(i) + ": balance 1742200\n";
  std::string block, back, error;
  EncodeTraceBlock(text, block);
  std::mt19937 random(23);
  // Each proper prefix, from the empty one to the block less its last byte, must be refused, not
  // decoded into a shorter text.
  for (std::size_t cut = 0; cut < block.size(); ++cut) {
    EXPECT_FALSE(DecodeTraceBlock(std::string_view(block).substr(0, cut), text.size(), back, error)) << cut;
  }
  int refused = 0;
  for (int attempt = 0; attempt < 2000; ++attempt) {
    std::string damaged = block;
    // Flips one bit of one byte: the shift picks bit 0 to 7.
    damaged[random() % damaged.size()] ^= static_cast<char>(1u << (random() % 8));
    if (DecodeTraceBlock(damaged, text.size(), back, error)) {
      EXPECT_EQ(back, text);  // a flip of a bit that no decoder reads
      continue;
    }
    ++refused;
    // `back` may still hold the text of an earlier success, so this also shows that a refusal
    // empties it and leaves no old text for a caller to take as the answer.
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(error.empty());
  }
  // Without this count the loop would also pass if no flip were ever noticed.
  EXPECT_GT(refused, 0);
  EXPECT_FALSE(DecodeTraceBlock(block, kMaxTraceBlockBytes + 1, back, error));
  EXPECT_FALSE(DecodeTraceBlock("not a block at all", 5, back, error));
}

}  // namespace
}  // namespace dorva::store
