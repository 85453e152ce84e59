// table_rows.h: whole rows for one table of a store, kept in a block of
// typed values, row after row in column order, as a backend's table writer
// takes them (bound to batched statements on SQLite, COPY text on
// PostgreSQL). A block is filled on one thread and written on one (maybe
// another, handed over under a lock).
#ifndef DORVA_STORE_TABLE_ROWS_H_
#define DORVA_STORE_TABLE_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorva::store {

class TableRows {
 public:
  enum class Kind : std::uint8_t { kNull, kInt, kReal, kText, kBlob };
  struct Value {
    Kind kind;
    union {
      std::int64_t i;
      double d;
      struct {
        std::uint32_t offset, size;
      } t;
    } v;
  };

  void Int(std::int64_t v) { values_.push_back({Kind::kInt, {.i = v}}); }
  void Real(double v) { values_.push_back({Kind::kReal, {.d = v}}); }
  void Null() { values_.push_back({Kind::kNull, {.i = 0}}); }
  // The text is copied into the block.
  void Text(std::string_view v) {
    values_.push_back(
        {Kind::kText,
         {.t = {static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(v.size())}}});
    texts_.append(v);
  }
  // Bytes of any value (a compressed block), copied into the block.
  void Blob(std::string_view v) {
    values_.push_back(
        {Kind::kBlob,
         {.t = {static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(v.size())}}});
    texts_.append(v);
  }
  std::size_t values() const { return values_.size(); }
  std::size_t bytes() const { return values_.size() * sizeof(Value) + texts_.size(); }
  bool empty() const { return values_.empty(); }
  void Clear() {
    values_.clear();
    texts_.clear();
  }

  // The values in order, and the bytes of a kText or kBlob one.
  const Value& operator[](std::size_t k) const { return values_[k]; }
  std::string_view text(const Value& v) const { return {texts_.data() + v.v.t.offset, v.v.t.size}; }

 private:
  std::vector<Value> values_;
  std::string texts_;
};

}  // namespace dorva::store

#endif  // DORVA_STORE_TABLE_ROWS_H_
