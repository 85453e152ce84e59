// The plug-in as the payroll application loads it: the built shared
// library opened with dlopen, its entry looked up by name, a loan settled.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "dorva/dorva.h"
#include "dorva/field_codec.hpp"
#include "standin/balance_book.h"
#include "standin/binding.h"
#include "standin/results_queue.h"
#include "standin/thread_records.h"

namespace dorva {
namespace {

// The row count shows what each call did: 0 while no binding has been accepted, then 2 after two
// calls with one. The queue is not cleared first, so the test needs a process in which nothing has
// filled it yet.
TEST(SharedLibrary, SettlesALoanThroughTheEntryLookedUpByName) {
  // RTLD_NOW resolves the library's functions here, so a missing symbol fails the load with a
  // dlerror text instead of stopping a later call.
  void* library = dlopen(DORVA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Entry = void (*)();
  using SetHost = int (*)(const dorva_host*);
  const auto entry = reinterpret_cast<Entry>(dlsym(library, "DORVA"));
  const auto set_host = reinterpret_cast<SetHost>(dlsym(library, "dorva_set_host"));
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(set_host, nullptr);
  // The mangled form of dorva::calc::RunDriver(dorva::calc::LoanRun&). A misspelt or outdated name
  // gives null as well, so this string has to follow the function's namespace and parameters.
  EXPECT_EQ(dlsym(library, "_ZN5dorva4calc9RunDriverERNS0_7LoanRunE"), nullptr) << "internals stay hidden";

  entry();  // no host yet: nothing happens
  EXPECT_EQ(standin::TheResultsQueue().size(), 0u);

  dorva_host incomplete = *standin::Binding();
  incomplete.o_sldmsp = nullptr;
  EXPECT_EQ(set_host(&incomplete), -1);
  EXPECT_EQ(set_host(nullptr), -1);
  ASSERT_EQ(set_host(standin::Binding()), 0);

  standin::ThreadRecords& r = standin::CurrentThreadRecords();
  r.ClearLoanRecords();
  codec::StoreText(r.msp.data() + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH, "E001");
  codec::StoreText(r.msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH, "L-1");
  codec::StoreWhole(r.msp.data() + DORVA_MSP_AMORTIZACION, 30);
  codec::StoreReal(r.msp.data() + DORVA_MSP_CUOTA, 50000);
  codec::StoreReal(r.tnm.data() + DORVA_TNM_DIAS_P, 30);
  codec::StoreText(r.cmp.data() + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, "K001");
  standin::SetCurrentBalance("K001", "L-1", 400000);
  // The 8 bytes between code and amount belong to the data module.
  unsigned char* buffer = standin::TheResultsQueue().buffer();
  // Bytes 5 to 12 get 0xA5 to 0xAC, all different, so a cleared, shifted or overwritten byte shows
  // up in the row checks below.
  for (int i = 5; i < 13; ++i) buffer[i] = static_cast<unsigned char>(0xA0 + i);

  // Nothing is reset between the calls, so the same loan must give the same row twice.
  entry();
  entry();
  const standin::ResultsQueue& q = standin::TheResultsQueue();
  ASSERT_EQ(q.size(), 2u);
  for (std::size_t i = 0; i < q.size(); ++i) {
    EXPECT_EQ(q.Cpto(i), "K001");
    EXPECT_EQ(q.Valor(i), 50000);
    for (int b = 5; b < 13; ++b) EXPECT_EQ(q.row(i)[static_cast<std::size_t>(b)], 0xA0 + b);
  }
  // Must follow the last use of both pointers. A handle left open would keep the library loaded,
  // and the next dlopen in this process would find its old state.
  dlclose(library);
}

// Unloading drops the binding: the library loaded again does nothing until
// the host registers again.
TEST(SharedLibrary, AHostRegistersAgainAfterTheLibraryIsLoadedAgain) {
  using Entry = void (*)();
  using SetHost = int (*)(const dorva_host_v2*);
  standin::ThreadRecords& r = standin::CurrentThreadRecords();
  r.ClearLoanRecords();
  codec::StoreText(r.msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH, "L-1");
  codec::StoreWhole(r.msp.data() + DORVA_MSP_AMORTIZACION, 30);
  codec::StoreReal(r.msp.data() + DORVA_MSP_CUOTA, 50000);
  codec::StoreReal(r.tnm.data() + DORVA_TNM_DIAS_P, 30);
  codec::StoreText(r.cmp.data() + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, "K001");
  standin::ResultsQueue& q = standin::TheResultsQueue();
  q.Clear();

  void* library = dlopen(DORVA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = reinterpret_cast<Entry>(dlsym(library, "DORVA"));
  auto set_host = reinterpret_cast<SetHost>(dlsym(library, "dorva_set_host_v2"));
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(set_host, nullptr);
  ASSERT_EQ(set_host(standin::BindingV2()), DORVA_OK);
  entry();
  EXPECT_EQ(q.size(), 1u);
  // Both function pointers are invalid from here on. The queue belongs to the test program, so its
  // one row outlives the library and the counts below continue from 1.
  ASSERT_EQ(dlclose(library), 0);

  library = dlopen(DORVA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // Looked up afresh because the library may now sit at another address.
  entry = reinterpret_cast<Entry>(dlsym(library, "DORVA"));
  set_host = reinterpret_cast<SetHost>(dlsym(library, "dorva_set_host_v2"));
  entry();
  EXPECT_EQ(q.size(), 1u) << "no binding after the library was loaded again";
  ASSERT_EQ(set_host(standin::BindingV2()), DORVA_OK);
  entry();
  EXPECT_EQ(q.size(), 2u);
  dlclose(library);
}

}  // namespace
}  // namespace dorva
