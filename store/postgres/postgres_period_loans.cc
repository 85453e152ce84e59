/*
 * Streams a period's loans from PostgreSQL into a ring of batches on a background thread, and
 * separately loads balances for lookups by key. Read opens its connection, starts a binary COPY,
 * strips the stream's header, decodes each row straight into the batch being filled and hands the
 * batch over once it is full. Rows must arrive with positions 0, 1, 2 and so on without gaps,
 * since a position decides the batch and slot. A failure is passed on with the batch it
 * interrupts. ReadBalances shares only the constructor's values with the reader and uses a second
 * connection on its caller's thread.
 */
#include "store/postgres/postgres_period_loans.h"

#include <libpq-fe.h>

#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "host/day_number.h"
#include "run/balance_index.h"
#include "store/loan_columns.h"
#include "store/loan_rows.h"
#include "store/postgres/postgres_connection.h"

namespace dorva::store {
namespace {

using Result = PgResult;
Result Wrap(PGresult* r) { return WrapResult(r); }

Failure ReadFailure(const std::string& store, const std::string& why) {
  return {FailureKind::kFailed, store + ": reading the loans: " + why};
}

// Big-endian wholes of COPY's binary form.
std::uint64_t Load64(const unsigned char* p) {
  // The bytes sit at any offset in the row, so they are copied out instead of read through a cast
  // pointer, which could be misaligned.
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
}
// Signed values come through here too: ff ff ff ff cast to int32 is -1, the length that marks a
// NULL.
std::uint32_t Load32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return std::endian::native == std::endian::little ? __builtin_bswap32(v) : v;
}
std::uint16_t Load16(const unsigned char* p) {
  return static_cast<std::uint16_t>((static_cast<unsigned>(p[0]) << 8) | p[1]);
}

// The day count of PostgreSQL's dates (0 is 2000-01-01) as a date field,
// for the years a store's checks allow.
bool DateFromServer(std::int32_t days, codec::PackedDate& out) {
  // The sum is 64-bit, so even PostgreSQL's infinity dates, the extremes of int32, do not overflow
  // and fall to the year test. As examples, 366 days is 2001-01-01 (2000 was a leap year) and -1
  // is 1999-12-31.
  static const std::int64_t kEpoch = host::DaysFromCivil(2000, 1, 1);
  const host::CivilDate d = host::CivilFromDays(kEpoch + days);
  if (d.year < 1 || d.year > 9999) return false;
  out = {static_cast<std::uint8_t>(d.day), static_cast<std::uint8_t>(d.month),
         static_cast<std::uint16_t>(d.year)};
  return true;
}

// The signature, flags and header extension before the first row.
constexpr unsigned char kSignature[] = {'P', 'G', 'C', 'O', 'P', 'Y', '\n', 0xff, '\r', '\n', 0};

// One row of the COPY: position, then the loan columns. False names the
// column at fault in `bad` ("" for a row not of this shape).
bool DecodeRow(const unsigned char* p, std::size_t n, std::int64_t& position, scenario::LoanImage& loan,
               std::string& bad) {
  // The order of LoanColumns is the contract with the query Read builds: fields carry no names, so
  // both sides must walk the same list.
  const auto columns = LoanColumns();
  const unsigned char* end = p + n;
  if (n < 2 || Load16(p) != columns.size() + 1) return false;
  p += 2;
  // Takes one field off the row: its length, then its bytes. A NULL succeeds with a negative
  // `size` and no bytes consumed, so the caller must look at `size` before using `data`. The
  // length is compared with what is left, so `p` never passes `end`.
  auto field = [&](const unsigned char*& data, std::int32_t& size) {
    if (end - p < 4) return false;
    size = static_cast<std::int32_t>(Load32(p));
    p += 4;
    if (size > end - p) return false;
    data = p;
    if (size > 0) p += size;
    return true;
  };
  const unsigned char* data = nullptr;
  std::int32_t size = 0;
  if (!field(data, size) || size != 8) return false;
  position = static_cast<std::int64_t>(Load64(data));
  for (const LoanColumn& col : columns) {
    if (!field(data, size)) return false;
    // NULL is refused for every kind but dates. `ok` is tested first in each case, so a length of
    // -1 is never turned into a huge size_t.
    bool ok = size >= 0;
    switch (col.field.kind) {
      case scenario::FieldKind::kText:
        ok = ok &&
             SetText(loan, col,
                     std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)));
        break;
      case scenario::FieldKind::kReal: {
        ok = ok && size == 8;
        if (ok) SetReal(loan, col, std::bit_cast<double>(Load64(data)));
        break;
      }
      case scenario::FieldKind::kWhole:
        ok = ok && size == 4;
        if (ok) SetWhole(loan, col, static_cast<std::int32_t>(Load32(data)));
        break;
      case scenario::FieldKind::kDate: {
        codec::PackedDate d;
        // A NULL date is stored as `d` was constructed. On a bad date SetDate still runs, but the
        // row is then rejected.
        ok = size == -1 || (size == 4 && DateFromServer(static_cast<std::int32_t>(Load32(data)), d));
        SetDate(loan, col, d);
        break;
      }
    }
    if (!ok) {
      bad = col.name;
      return false;
    }
  }
  // Bytes left over mean the row has another shape; `bad` stays empty and the caller reports
  // "position".
  return p == end;
}

}  // namespace

PostgresPeriodLoans::PostgresPeriodLoans(std::string uri, std::string store, std::int64_t period_id,
                                         std::size_t loans, std::size_t batch_loans, std::size_t held,
                                         std::optional<LoanCheck> check)
    // Room for what the run holds and for the reader to be two batches ahead.
    : RingPeriodLoans(loans, batch_loans, held + 2, std::move(check)),
      uri_(std::move(uri)),
      store_(std::move(store)),
      period_id_(period_id) {
  // Started in the body, once the fields Read uses are set.
  reader_ = std::thread(&PostgresPeriodLoans::Read, this);
}

// Stop makes a Fill that is waiting return null, so the join can finish. Both happen here because
// the ring belongs to the base class and must outlive the thread.
PostgresPeriodLoans::~PostgresPeriodLoans() {
  ring_.Stop();
  reader_.join();
}

void PostgresPeriodLoans::Read() {
  // `b` is the batch being filled and `loans` its storage. With no batches the thread ends without
  // connecting.
  std::size_t b = 0;
  scenario::LoanImage* loans = ring_.batches() > 0 ? ring_.Fill(0) : nullptr;
  if (loans == nullptr) return;
  auto fail = [&](const Failure& failure) { ring_.Filled(b, &failure); };
  std::string why;
  PgConnection conn = ConnectPostgres(uri_, "dorva reader", why);
  if (!conn) return fail(ReadFailure(store_, "cannot connect: " + why));
  // COPY takes no parameters: the period's id goes in through a temporary
  // table that the query joins.
  Result made = Wrap(PQexec(conn.get(), "CREATE TEMPORARY TABLE dorva_reading (period_id bigint)"));
  if (PQresultStatus(made.get()) != PGRES_COMMAND_OK)
    return fail(ReadFailure(store_, PostgresError(conn.get())));
  const std::string id = std::to_string(period_id_);
  const char* values[] = {id.c_str()};
  // The id travels as text; with no type given, the server infers bigint from the column. The
  // temporary table disappears with the connection.
  Result put = Wrap(PQexecParams(conn.get(), "INSERT INTO dorva_reading (period_id) VALUES ($1)", 1, nullptr,
                                 values, nullptr, nullptr, 0));
  if (PQresultStatus(put.get()) != PGRES_COMMAND_OK)
    return fail(ReadFailure(store_, PostgresError(conn.get())));
  std::string select = "COPY (SELECT l.position";
  for (const LoanColumn& col : LoanColumns()) select += ", l." + col.name;
  select +=
      " FROM loan l JOIN dorva_reading r ON l.period_id = r.period_id ORDER BY l.position) TO STDOUT (FORMAT "
      "binary)";
  Result copy = Wrap(PQexec(conn.get(), select.c_str()));
  if (PQresultStatus(copy.get()) != PGRES_COPY_OUT)
    return fail(ReadFailure(store_, PostgresError(conn.get())));

  std::size_t position = 0;  // of the next loan
  bool header = true;
  Failure failure;
  // After a failure the loop keeps taking data without decoding it, so the COPY is drained and the
  // first failure is the one kept.
  bool bad = false;
  char* buf = nullptr;
  int n;
  std::string column;
  // Blocks until a piece of data arrives. It returns its size, -1 at the end of the COPY or -2 on
  // an error; each buffer has to be released with PQfreemem.
  while ((n = PQgetCopyData(conn.get(), &buf, 0)) > 0) {
    const auto* p = reinterpret_cast<const unsigned char*>(buf);
    auto size = static_cast<std::size_t>(n);
    if (header && !bad) {
      header = false;
      // The fixed part is 19 bytes: 11 of signature, 4 of flags and 4 for the extension's length.
      // The size test comes first so that neither the reads nor the subtraction can run past the
      // buffer.
      if (size < sizeof kSignature + 8 || std::memcmp(p, kSignature, sizeof kSignature) != 0 ||
          Load32(p + sizeof kSignature + 4) > size - sizeof kSignature - 8) {
        failure = ReadFailure(store_, "the server's COPY is not of the binary form");
        bad = true;
      } else {
        const std::size_t skip = sizeof kSignature + 8 + Load32(p + sizeof kSignature + 4);
        p += skip;
        size -= skip;
      }
      // The header may come alone or with the first row behind it; only in the first case is there
      // nothing more to decode.
      if (!bad && size == 0) {
        PQfreemem(buf);
        continue;
      }
    }
    // The end of the data: a field count of -1.
    if (!bad && !(size == 2 && Load16(p) == 0xffff)) {
      std::int64_t at = -1;
      column.clear();
      // Guards the index below against more rows than announced. In a batch whose first loan is
      // 200, position 205 lands in slot 5.
      if (position >= ring_.loans()) {
        failure = BadLoan(store_, position, "position");
        bad = true;
      } else if (!DecodeRow(p, size, at, loans[position - ring_.first(b)], column) ||
                 at != static_cast<std::int64_t>(position)) {
        // Also reached on a gap or duplicate: with rows 0, 1, 3 the third carries 3 where 2 was
        // due.
        failure = BadLoan(store_, position, column.empty() ? "position" : column);
        bad = true;
      } else if (++position == ring_.first(b) + ring_.size(b)) {
        ring_.Filled(b, nullptr);
        // Fill waits for a free slot, which holds the reader back when the run is slower. After
        // the last batch `loans` is null, but the loop goes on to consume the trailer.
        loans = ++b < ring_.batches() ? ring_.Fill(b) : nullptr;
        if (loans == nullptr && b < ring_.batches()) {
          PQfreemem(buf);
          return;  // stopped
        }
      }
    }
    PQfreemem(buf);
  }
  if (n == -2 && !bad) {
    failure = ReadFailure(store_, PostgresError(conn.get()));
    bad = true;
  }
  // An error the server raises during the COPY shows up in the final result, so the results are
  // read until there are none.
  while (PGresult* end = PQgetResult(conn.get())) {
    Result e = Wrap(end);
    if (!bad && PQresultStatus(end) != PGRES_COMMAND_OK) {
      failure = ReadFailure(store_, PostgresError(conn.get()));
      bad = true;
    }
  }
  // Too few rows: the failure names the first position that did not arrive.
  if (!bad && position != ring_.loans()) {
    failure = BadLoan(store_, position, "position");
    bad = true;
  }
  if (bad && b < ring_.batches()) fail(failure);
}

// In one query, its values in binary form.
bool PostgresPeriodLoans::ReadBalances(std::unordered_map<std::string, double>& balances, Failure& failure) {
  std::string why;
  PgConnection conn = ConnectPostgres(uri_, "dorva reader", why);
  bool ok = conn != nullptr;
  if (ok) {
    const std::string id = std::to_string(period_id_);
    const char* values[] = {id.c_str()};
    // The last argument asks for binary results, so a balance is its 8 raw bytes. Unlike the COPY,
    // the whole result is held in memory until `r` goes.
    Result r = Wrap(PQexecParams(
        conn.get(), "SELECT cpto_k, prestamo, balance FROM loan WHERE period_id = $1 ORDER BY position", 1,
        nullptr, values, nullptr, nullptr, 1));
    ok = PQresultStatus(r.get()) == PGRES_TUPLES_OK;
    if (!ok) why = PostgresError(conn.get());
    for (int i = 0; ok && i < PQntuples(r.get()); ++i) {
      // A NULL balance has length 0 and adds no entry.
      if (PQgetlength(r.get(), i, 2) != 8) continue;
      const double balance =
          std::bit_cast<double>(Load64(reinterpret_cast<const unsigned char*>(PQgetvalue(r.get(), i, 2))));
      // emplace leaves an existing key alone, so with the ORDER BY the lowest position wins:
      // balances 100 then 250 under one key keep 100.
      balances.emplace(
          run::BalanceKey(std::string_view(PQgetvalue(r.get(), i, 0), PQgetlength(r.get(), i, 0)),
                          std::string_view(PQgetvalue(r.get(), i, 1), PQgetlength(r.get(), i, 1))),
          balance);
    }
  }
  if (!ok) failure = ReadFailure(store_, why);
  return ok;
}

}  // namespace dorva::store
