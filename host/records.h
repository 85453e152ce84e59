// records.h: typed views over the shared record buffers, one accessor per
// field the calculation uses, named as the field. A view does not own its
// buffer; it is used on the thread that owns the buffer.
#ifndef DORVA_HOST_RECORDS_H_
#define DORVA_HOST_RECORDS_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "host/concept_code.h"
#include "host/day_number.h"

namespace dorva::host {

namespace detail {
// The place of the first zero byte among eight loaded little-endian (byte
// 0 the lowest), or 8 when none is zero. Only bytes above a zero byte can
// be marked wrongly, so the lowest mark is exact.
inline std::size_t FirstNulOfEight(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const std::uint64_t zero = (w - kOnes) & ~w & kHigh;
  return zero == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(zero)) / 8;
}

// The characters of the text field at kOffset, kWidth bytes wide, of a
// record of kRecordSize bytes: up to its first NUL, never past the field,
// as codec::LoadText reads it. Eight bytes at a time while the record
// holds eight more (a NUL found past the field reads as the field's end),
// then byte by byte.
template <std::size_t kOffset, std::size_t kWidth, std::size_t kRecordSize>
inline std::string_view Text(const unsigned char* record) {
  static_assert(kOffset + kWidth <= kRecordSize, "the field lies inside its record");
  const unsigned char* p = record + kOffset;
  std::size_t n = 0;
  for (; n < kWidth && kOffset + n + 8 <= kRecordSize; n += 8) {
    const std::size_t nul = FirstNulOfEight(dorva_load_le64(p + n));
    if (nul < 8) return {reinterpret_cast<const char*>(p), std::min(n + nul, kWidth)};
  }
  if (n >= kWidth) return {reinterpret_cast<const char*>(p), kWidth};
  while (n < kWidth && p[n] != 0) ++n;
  return {reinterpret_cast<const char*>(p), n};
}
inline DayNumber Date(const unsigned char* b, std::size_t off) {
  return DayNumberFromDate(codec::LoadDate(b + off));
}
}  // namespace detail

// MSP:RECORD, the loan.
class MspRecord {
 public:
  explicit MspRecord(unsigned char* b) : b_(b) {}
  std::string_view EMPLEADO() const {
    return detail::Text<DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH, DORVA_MSP_SIZE>(b_);
  }
  std::string_view Prestamo() const {
    return detail::Text<DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH, DORVA_MSP_SIZE>(b_);
  }
  // MSP:Prestamo NUL-terminated, for the balance service: the field itself
  // when a NUL ends its text inside it, else its characters copied into
  // `spare` with a NUL after them.
  const char* Prestamo(std::array<char, DORVA_MSP_PRESTAMO_WIDTH + 1>& spare) const {
    const std::string_view text = Prestamo();
    if (text.size() < DORVA_MSP_PRESTAMO_WIDTH) return text.data();
    std::copy(text.begin(), text.end(), spare.begin());
    spare[text.size()] = '\0';
    return spare.data();
  }
  DayNumber F_Prestamo() const { return detail::Date(b_, DORVA_MSP_F_PRESTAMO); }
  double Vlr_Prestamo() const { return codec::LoadReal(b_ + DORVA_MSP_VLR_PRESTAMO); }
  std::int32_t Amortizacion() const { return codec::LoadWhole(b_ + DORVA_MSP_AMORTIZACION); }
  std::string_view Pag_Interes() const {
    return detail::Text<DORVA_MSP_PAG_INTERES, DORVA_MSP_PAG_INTERES_WIDTH, DORVA_MSP_SIZE>(b_);
  }
  double I() const { return codec::LoadReal(b_ + DORVA_MSP_I); }
  std::int32_t Per_I() const { return codec::LoadWhole(b_ + DORVA_MSP_PER_I); }
  void set_Per_I(std::int32_t v) { codec::StoreWhole(b_ + DORVA_MSP_PER_I, v); }
  DayNumber F_Ult_Dscto() const { return detail::Date(b_, DORVA_MSP_F_ULT_DSCTO); }
  DayNumber F_Ult_Int() const { return detail::Date(b_, DORVA_MSP_F_ULT_INT); }
  void set_F_Ult_Int(DayNumber d) { codec::StoreDate(b_ + DORVA_MSP_F_ULT_INT, DateFromDayNumber(d)); }
  double Cuota() const { return codec::LoadReal(b_ + DORVA_MSP_CUOTA); }
  double Tasa_Seg() const { return codec::LoadReal(b_ + DORVA_MSP_TASA_SEG); }
  std::string_view Tp_Ano() const {
    return detail::Text<DORVA_MSP_TP_ANO, DORVA_MSP_TP_ANO_WIDTH, DORVA_MSP_SIZE>(b_);
  }

 private:
  unsigned char* b_;
};

// CMP:RECORD, the loan-concept setup.
class CmpRecord {
 public:
  explicit CmpRecord(const unsigned char* b) : b_(b) {}
  std::string_view Cpto_K() const {
    return detail::Text<DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, DORVA_CMP_SIZE>(b_);
  }
  ConceptCode Cpto_K_Code() const { return Code<DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH>(); }
  std::string_view Cpto_I() const {
    return detail::Text<DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH, DORVA_CMP_SIZE>(b_);
  }
  ConceptCode Cpto_I_Code() const { return Code<DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH>(); }
  double Vlr_I_Exc() const { return codec::LoadReal(b_ + DORVA_CMP_VLR_I_EXC); }
  std::string_view Cpto_S() const {
    return detail::Text<DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH, DORVA_CMP_SIZE>(b_);
  }
  ConceptCode Cpto_S_Code() const { return Code<DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH>(); }
  double Vlr_Min_Seg() const { return codec::LoadReal(b_ + DORVA_CMP_VLR_MIN_SEG); }
  std::string_view Cpto_KN() const {
    return detail::Text<DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH, DORVA_CMP_SIZE>(b_);
  }
  ConceptCode Cpto_KN_Code() const { return Code<DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH>(); }

 private:
  template <std::size_t kOffset, std::size_t kWidth>
  ConceptCode Code() const {
    static_assert(kWidth >= ConceptCode::kMaxLength && kOffset + kWidth <= DORVA_CMP_SIZE);
    return ConceptCode::OfField(b_ + kOffset);
  }
  const unsigned char* b_;
};

// CPR:RECORD, the payroll period.
class CprRecord {
 public:
  explicit CprRecord(const unsigned char* b) : b_(b) {}
  DayNumber F_Ini() const { return detail::Date(b_, DORVA_CPR_F_INI); }
  DayNumber F_Fin() const { return detail::Date(b_, DORVA_CPR_F_FIN); }
  // The field as stored, for its day and month.
  codec::PackedDate F_Fin_Field() const { return codec::LoadDate(b_ + DORVA_CPR_F_FIN); }

 private:
  const unsigned char* b_;
};

// TNM:RECORD, the payroll type.
class TnmRecord {
 public:
  explicit TnmRecord(const unsigned char* b) : b_(b) {}
  double div_seg() const { return codec::LoadReal(b_ + DORVA_TNM_DIV_SEG); }
  double fac_seg() const { return codec::LoadReal(b_ + DORVA_TNM_FAC_SEG); }
  double dias_p() const { return codec::LoadReal(b_ + DORVA_TNM_DIAS_P); }

 private:
  const unsigned char* b_;
};

// CPT:RECORD, the buffer of the concept file.
class CptRecord {
 public:
  explicit CptRecord(unsigned char* b) : b_(b) {}
  std::string_view Codigo() const {
    return detail::Text<DORVA_CPT_CODIGO, DORVA_CPT_CODIGO_WIDTH, DORVA_CPT_SIZE>(b_);
  }
  ConceptCode Codigo_Code() const {
    static_assert(DORVA_CPT_CODIGO_WIDTH >= ConceptCode::kMaxLength);
    return ConceptCode::OfField(b_ + DORVA_CPT_CODIGO);
  }
  // The code and NUL bytes to the field's 5 bytes, as codec::StoreText
  // stores it.
  void set_Codigo(const ConceptCode& c) {
    static_assert(DORVA_CPT_CODIGO_WIDTH == ConceptCode::kMaxLength + 1);
    std::copy_n(c.c_str(), DORVA_CPT_CODIGO_WIDTH, b_ + DORVA_CPT_CODIGO);
  }

 private:
  unsigned char* b_;
};

}  // namespace dorva::host

#endif  // DORVA_HOST_RECORDS_H_
