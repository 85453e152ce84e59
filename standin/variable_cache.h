// variable_cache.h: the calling thread's recent answers of VARCPTGEN, kept
// in front of the variable registry. An answer is reused only for the same
// name address, the same name bytes, the same concept bytes and a registry
// unchanged since; anything else is looked up afresh. Any thread, each its own.
#ifndef DORVA_STANDIN_VARIABLE_CACHE_H_
#define DORVA_STANDIN_VARIABLE_CACHE_H_

#include <cstddef>

#include "standin/variable_registry.h"

namespace dorva::standin {

// What VARCPTGEN answers from registry.Find(name, concept_code): the
// value's text, never null (an unset variable answers ""), its length in
// *length; from the calling thread's cache when it holds that very question.
const char* FindCached(const VariableRegistry& registry, const char* name, const char* concept_code,
                       std::size_t* length);

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_VARIABLE_CACHE_H_
