// binding.h: the stand-in host as a binding. Register it once per process,
// as version 2 (dorva_set_host_v2(dorva::standin::BindingV2())) or, as the
// first hosts do, version 1 (dorva_set_host(dorva::standin::Binding())).
// The facts of each call are kept per thread for the caller to read.
#ifndef DORVA_STANDIN_BINDING_H_
#define DORVA_STANDIN_BINDING_H_

#include "dorva/dorva.h"

namespace dorva::standin {

const dorva_host* Binding();
const dorva_host_v2* BindingV2();

// The facts the module reported for the calling thread's last call of
// DORVA under BindingV2(); size 0 when none was reported since the last
// ResetCallFacts() on this thread.
const dorva_call_facts& LastCallFacts();
void ResetCallFacts();

// The trace switches of the calls the calling thread makes next, for a
// run that explains chosen loans without touching the payroll's data: on,
// VARCPTGEN answers "1" to Msp:DebugDORVA and MSP:DebugInt whatever the
// variables hold, so that the call writes its trace; off (the default),
// the variables answer. Nothing else a call asks changes.
void SetCallTraced(bool on);

// Frees what the stand-in keeps for the calling thread (its records, its
// current loan, its service log); a thread that used them calls it before
// it returns, and may use them again afterwards, as new.
void ReleaseThreadState();

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_BINDING_H_
