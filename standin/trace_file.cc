/*
 * Trims the fixed-width record into one line for the sink, if one is set.
 */
#include "standin/trace_file.h"

#include "host/text.h"

namespace dorva::standin {

void TraceFile::AddRecord() {
  if (sink_ == nullptr) return;
  sink_->WriteLine(host::TrimTrailingSpacesFast({record_.data(), record_.size()}));
}

}  // namespace dorva::standin
