// bench_loans.h: the loans of the per-call benchmarks, one for each road
// of a call, and how they are written into a thread's record buffers.
// Used by the benchmarks from the thread that makes the calls.
#ifndef DORVA_BENCH_BENCH_LOANS_H_
#define DORVA_BENCH_BENCH_LOANS_H_

#include <algorithm>
#include <cstdint>

#include "dorva/field_codec.hpp"
#include "dorva/layout.h"

namespace dorva::bench {

struct Date {
  int year, month, day;
};

struct Loan {
  const char* employee = "E000123";
  const char* loan = "L-000123";
  Date f_prestamo{2025, 1, 10};
  double vlr_prestamo = 1000000;
  std::int32_t amortizacion = 30;
  const char* pag_interes = "A";
  double i = 24;
  std::int32_t per_i = 30;
  Date f_ult_dscto{2026, 5, 31};
  Date f_ult_int{2026, 5, 31};
  double cuota = 50000;
  double tasa_seg = 1.2;
  const char* tp_ano = "J";

  const char* cpto_k = "K001";
  const char* cpto_i = "I001";
  double vlr_i_exc = 0;
  const char* cpto_s = "S001";
  double vlr_min_seg = 0;
  const char* cpto_kn = "K002";

  Date f_ini{2026, 6, 1};
  Date f_fin{2026, 6, 30};
  double dias_p = 30;
  double fac_seg = 1;
  double div_seg = 30;

  double balance = 400000;
};

inline void StoreDate(unsigned char* p, Date d) {
  codec::StoreDate(p, {static_cast<std::uint8_t>(d.day), static_cast<std::uint8_t>(d.month),
                       static_cast<std::uint16_t>(d.year)});
}

// Writes the loan into the record buffers (cleared first).
inline void FillRecords(const Loan& l, unsigned char* msp, unsigned char* cmp, unsigned char* cpr,
                        unsigned char* tnm) {
  std::fill_n(msp, DORVA_MSP_SIZE, 0);
  std::fill_n(cmp, DORVA_CMP_SIZE, 0);
  std::fill_n(cpr, DORVA_CPR_SIZE, 0);
  std::fill_n(tnm, DORVA_TNM_SIZE, 0);
  codec::StoreText(msp + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH, l.employee);
  codec::StoreText(msp + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH, l.loan);
  StoreDate(msp + DORVA_MSP_F_PRESTAMO, l.f_prestamo);
  codec::StoreReal(msp + DORVA_MSP_VLR_PRESTAMO, l.vlr_prestamo);
  codec::StoreWhole(msp + DORVA_MSP_AMORTIZACION, l.amortizacion);
  codec::StoreText(msp + DORVA_MSP_PAG_INTERES, DORVA_MSP_PAG_INTERES_WIDTH, l.pag_interes);
  codec::StoreReal(msp + DORVA_MSP_I, l.i);
  codec::StoreWhole(msp + DORVA_MSP_PER_I, l.per_i);
  StoreDate(msp + DORVA_MSP_F_ULT_DSCTO, l.f_ult_dscto);
  StoreDate(msp + DORVA_MSP_F_ULT_INT, l.f_ult_int);
  codec::StoreReal(msp + DORVA_MSP_CUOTA, l.cuota);
  codec::StoreReal(msp + DORVA_MSP_TASA_SEG, l.tasa_seg);
  codec::StoreText(msp + DORVA_MSP_TP_ANO, DORVA_MSP_TP_ANO_WIDTH, l.tp_ano);
  codec::StoreText(cmp + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, l.cpto_k);
  codec::StoreText(cmp + DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH, l.cpto_i);
  codec::StoreReal(cmp + DORVA_CMP_VLR_I_EXC, l.vlr_i_exc);
  codec::StoreText(cmp + DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH, l.cpto_s);
  codec::StoreReal(cmp + DORVA_CMP_VLR_MIN_SEG, l.vlr_min_seg);
  codec::StoreText(cmp + DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH, l.cpto_kn);
  StoreDate(cpr + DORVA_CPR_F_INI, l.f_ini);
  StoreDate(cpr + DORVA_CPR_F_FIN, l.f_fin);
  codec::StoreReal(tnm + DORVA_TNM_DIAS_P, l.dias_p);
  codec::StoreReal(tnm + DORVA_TNM_FAC_SEG, l.fac_seg);
  codec::StoreReal(tnm + DORVA_TNM_DIV_SEG, l.div_seg);
}

// The loan whose installment is not due: the days paid differ from the
// installment days, the due control is on and the next installment falls
// after the period's end.
inline Loan NotDue() {
  Loan l;
  l.dias_p = 15;
  l.f_ult_dscto = {2026, 6, 20};
  return l;
}

// Due (days paid equal the installment days), interest by elapsed days on
// the 365.25-day basis (I001 does not select normal interest), capital and
// insurance on the loan amount.
inline Loan DueByDays() { return Loan{}; }

// Due, normal interest (I002), mode V, and an installment above balance
// plus interest so that the bound lowers it; insurance on the balance.
inline Loan DueNormalBound() {
  Loan l;
  l.cpto_i = "I002";
  l.cpto_s = "S002";
  l.pag_interes = "V";
  l.tp_ano = "X";
  l.balance = 30000;
  l.cuota = 50000;
  return l;
}

}  // namespace dorva::bench

#endif  // DORVA_BENCH_BENCH_LOANS_H_
