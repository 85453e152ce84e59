// scenario_fields.h: the fields a scenario names for each record, with
// where and how the record holds them. The loader and the writer both go
// by these tables, so the two always agree on names, order and encoding.
#ifndef DORVA_SCENARIO_FIELDS_H_
#define DORVA_SCENARIO_FIELDS_H_

#include <cstddef>
#include <span>
#include <string_view>

#include "dorva/layout.h"
#include "host/concept_code.h"

namespace dorva::scenario {

enum class FieldKind { kText, kReal, kWhole, kDate };

struct FieldSpec {
  std::string_view name;  // the record's field name without prefix and colon
  FieldKind kind;
  std::size_t offset;
  std::size_t width;  // bytes of a text field, its last one for the NUL
};

inline constexpr FieldSpec kMspFields[] = {
    {"EMPLEADO", FieldKind::kText, DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH},
    {"Prestamo", FieldKind::kText, DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH},
    {"F_Prestamo", FieldKind::kDate, DORVA_MSP_F_PRESTAMO, 4},
    {"Vlr_Prestamo", FieldKind::kReal, DORVA_MSP_VLR_PRESTAMO, 8},
    {"Amortizacion", FieldKind::kWhole, DORVA_MSP_AMORTIZACION, 4},
    {"Pag_Interes", FieldKind::kText, DORVA_MSP_PAG_INTERES, DORVA_MSP_PAG_INTERES_WIDTH},
    {"I", FieldKind::kReal, DORVA_MSP_I, 8},
    {"Per_I", FieldKind::kWhole, DORVA_MSP_PER_I, 4},
    {"F_Ult_Dscto", FieldKind::kDate, DORVA_MSP_F_ULT_DSCTO, 4},
    {"F_Ult_Int", FieldKind::kDate, DORVA_MSP_F_ULT_INT, 4},
    {"Cuota", FieldKind::kReal, DORVA_MSP_CUOTA, 8},
    {"Tasa_Seg", FieldKind::kReal, DORVA_MSP_TASA_SEG, 8},
    {"Tp_Ano", FieldKind::kText, DORVA_MSP_TP_ANO, DORVA_MSP_TP_ANO_WIDTH},
};

inline constexpr FieldSpec kCmpFields[] = {
    {"Cpto_K", FieldKind::kText, DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH},
    {"Cpto_I", FieldKind::kText, DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH},
    {"Vlr_I_Exc", FieldKind::kReal, DORVA_CMP_VLR_I_EXC, 8},
    {"Cpto_S", FieldKind::kText, DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH},
    {"Vlr_Min_Seg", FieldKind::kReal, DORVA_CMP_VLR_MIN_SEG, 8},
    {"Cpto_KN", FieldKind::kText, DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH},
};

inline constexpr FieldSpec kPeriodFields[] = {
    {"F_Ini", FieldKind::kDate, DORVA_CPR_F_INI, 4},
    {"F_Fin", FieldKind::kDate, DORVA_CPR_F_FIN, 4},
};

inline constexpr FieldSpec kPayrollTypeFields[] = {
    {"dias_p", FieldKind::kReal, DORVA_TNM_DIAS_P, 8},
    {"fac_seg", FieldKind::kReal, DORVA_TNM_FAC_SEG, 8},
    {"div_seg", FieldKind::kReal, DORVA_TNM_DIV_SEG, 8},
};

// A payroll concept code holds at most this many characters.
inline constexpr std::size_t kConceptCodeLength = host::ConceptCode::kMaxLength;

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_FIELDS_H_
