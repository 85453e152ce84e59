// service_log.h: an optional record, per thread, of the payroll-service
// calls the module made (name and arguments in call order). Off unless the
// thread turns it on; tests use it to check which services ran and when.
#ifndef DORVA_STANDIN_SERVICE_LOG_H_
#define DORVA_STANDIN_SERVICE_LOG_H_

#include <string>
#include <vector>

namespace dorva::standin {

struct ServiceCall {
  std::string service;  // "VARCPTGEN" or "O_SLDMSP"
  std::vector<std::string> args;
  std::vector<int> options;  // the byte arguments
  friend bool operator==(const ServiceCall&, const ServiceCall&) = default;
};

struct ServiceLog {
  bool enabled = false;
  std::vector<ServiceCall> calls;
};

// The calling thread's log.
ServiceLog& ThreadServiceLog();

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_SERVICE_LOG_H_
