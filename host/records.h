// records.h: typed views over the shared record buffers, one accessor per
// field the calculation uses, named as the field. A view does not own its
// buffer; it is used on the thread that owns the buffer.
#ifndef DORVA_HOST_RECORDS_H_
#define DORVA_HOST_RECORDS_H_

#include <cstdint>
#include <string_view>

#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "host/concept_code.h"
#include "host/day_number.h"

namespace dorva::host {

namespace detail {
inline std::string_view Text(const unsigned char* b, std::size_t off, std::size_t width) {
  return codec::LoadText(b + off, width);
}
inline DayNumber Date(const unsigned char* b, std::size_t off) {
  return DayNumberFromDate(codec::LoadDate(b + off));
}
}  // namespace detail

// MSP:RECORD, the loan.
class MspRecord {
 public:
  explicit MspRecord(unsigned char* b) : b_(b) {}
  std::string_view EMPLEADO() const { return detail::Text(b_, DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH); }
  std::string_view Prestamo() const { return detail::Text(b_, DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH); }
  DayNumber F_Prestamo() const { return detail::Date(b_, DORVA_MSP_F_PRESTAMO); }
  double Vlr_Prestamo() const { return codec::LoadReal(b_ + DORVA_MSP_VLR_PRESTAMO); }
  std::int32_t Amortizacion() const { return codec::LoadWhole(b_ + DORVA_MSP_AMORTIZACION); }
  std::string_view Pag_Interes() const {
    return detail::Text(b_, DORVA_MSP_PAG_INTERES, DORVA_MSP_PAG_INTERES_WIDTH);
  }
  double I() const { return codec::LoadReal(b_ + DORVA_MSP_I); }
  std::int32_t Per_I() const { return codec::LoadWhole(b_ + DORVA_MSP_PER_I); }
  void set_Per_I(std::int32_t v) { codec::StoreWhole(b_ + DORVA_MSP_PER_I, v); }
  DayNumber F_Ult_Dscto() const { return detail::Date(b_, DORVA_MSP_F_ULT_DSCTO); }
  DayNumber F_Ult_Int() const { return detail::Date(b_, DORVA_MSP_F_ULT_INT); }
  void set_F_Ult_Int(DayNumber d) { codec::StoreDate(b_ + DORVA_MSP_F_ULT_INT, DateFromDayNumber(d)); }
  double Cuota() const { return codec::LoadReal(b_ + DORVA_MSP_CUOTA); }
  double Tasa_Seg() const { return codec::LoadReal(b_ + DORVA_MSP_TASA_SEG); }
  std::string_view Tp_Ano() const { return detail::Text(b_, DORVA_MSP_TP_ANO, DORVA_MSP_TP_ANO_WIDTH); }

 private:
  unsigned char* b_;
};

// CMP:RECORD, the loan-concept setup.
class CmpRecord {
 public:
  explicit CmpRecord(const unsigned char* b) : b_(b) {}
  std::string_view Cpto_K() const { return detail::Text(b_, DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH); }
  std::string_view Cpto_I() const { return detail::Text(b_, DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH); }
  double Vlr_I_Exc() const { return codec::LoadReal(b_ + DORVA_CMP_VLR_I_EXC); }
  std::string_view Cpto_S() const { return detail::Text(b_, DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH); }
  double Vlr_Min_Seg() const { return codec::LoadReal(b_ + DORVA_CMP_VLR_MIN_SEG); }
  std::string_view Cpto_KN() const { return detail::Text(b_, DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH); }

 private:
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
  std::string_view Codigo() const { return detail::Text(b_, DORVA_CPT_CODIGO, DORVA_CPT_CODIGO_WIDTH); }
  void set_Codigo(const ConceptCode& c) {
    codec::StoreText(b_ + DORVA_CPT_CODIGO, DORVA_CPT_CODIGO_WIDTH, c.view());
  }

 private:
  unsigned char* b_;
};

}  // namespace dorva::host

#endif  // DORVA_HOST_RECORDS_H_
