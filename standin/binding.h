// binding.h: the stand-in host as a binding for dorva_set_host. Register it
// once per process: dorva_set_host(dorva::standin::Binding()).
#ifndef DORVA_STANDIN_BINDING_H_
#define DORVA_STANDIN_BINDING_H_

#include "dorva/dorva.h"

namespace dorva::standin {

const dorva_host* Binding();

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_BINDING_H_
