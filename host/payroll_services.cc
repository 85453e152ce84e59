#include "host/payroll_services.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "dorva/layout.h"
#include "host/host_binding.h"
#include "host/text.h"

namespace dorva::host {
namespace {

// The fallback arguments every look-up passes, and the fixed values of the
// optional byte arguments.
constexpr const char* kNo = "No";
constexpr unsigned char kVariableOption = 0;
constexpr unsigned char kBalanceOptions[3] = {0, 0, 0};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// sign? digits ('.' digits*)? ([eE] sign? digits)?
bool IsDecimalNumber(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i > start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (!digits()) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    digits();
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

}  // namespace

std::string_view Varcptgen(const Binding& b, const char* name, const ConceptCode& concept_code) {
  std::size_t length = 0;
  const char* text =
      b.version == DORVA_HOST_VERSION_2
          ? b.v2.varcptgen(b.v2.context, name, kNo, kNo, concept_code.c_str(), kVariableOption, &length)
          : b.v1.varcptgen(name, kNo, kNo, concept_code.c_str(), kVariableOption, &length);
  // No text reads as the empty text, whatever length came with it.
  return text ? std::string_view(text, length) : std::string_view();
}

double OSldmsp(const Binding& b, const ConceptCode& concept_code, const MspRecord& msp) {
  std::array<char, DORVA_MSP_PRESTAMO_WIDTH + 1> spare;
  const char* number = msp.Prestamo(spare);
  if (b.version == DORVA_HOST_VERSION_2) {
    return b.v2.o_sldmsp(b.v2.context, concept_code.c_str(), number, kBalanceOptions[0], kBalanceOptions[1],
                         kBalanceOptions[2]);
  }
  return b.v1.o_sldmsp(concept_code.c_str(), number, kBalanceOptions[0], kBalanceOptions[1],
                       kBalanceOptions[2]);
}

std::uint8_t ReadAsNumber(std::string_view text) {
  text = TrimLeadingSpaces(TrimTrailingSpaces(text));
  if (!IsDecimalNumber(text)) return 0;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || !std::isfinite(value)) return 0;
  constexpr double kTwoTo63 = 9223372036854775808.0;
  const double whole = std::trunc(value);
  if (whole >= kTwoTo63 || whole < -kTwoTo63) return 0;
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(whole)));
}

}  // namespace dorva::host
