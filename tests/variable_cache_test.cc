// The per-thread cache in front of the variable registry: whatever it
// keeps, every look-up answers what the registry answers now, for the same
// name address with other bytes, another concept, a registry changed or
// another registry, names too long to keep, more names than entries, and
// on several threads at once.
#include "standin/variable_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "standin/variable_registry.h"

namespace dorva::standin {
namespace {

// What the cache answers, checked against the registry itself.
std::string Cached(const VariableRegistry& r, const char* name, const char* code) {
  std::size_t length = 99;
  const char* text = FindCached(r, name, code, &length);
  const std::string_view direct = r.Find(name, code);
  EXPECT_NE(text, nullptr);
  EXPECT_EQ(std::string_view(text, length), direct) << name << "/" << code;
  return direct.data() ? std::string(text, length) : std::string("<unset>");
}

// The answer as a text.
std::string Text(const VariableRegistry& r, const char* name, const char* code) {
  std::size_t length = 0;
  const char* text = FindCached(r, name, code, &length);
  return {text, length};
}

TEST(VariableCache, SameAddressOtherBytesOtherConceptOrChangedRegistry) {
  VariableRegistry r;
  r.Set("Msp:CtlPag", "K001", "S");
  r.Set("Msp:CtlPaX", "K001", "X");
  r.Set("Msp:CtlPag", "K002", "N");
  char name[] = "Msp:CtlPag";
  char code[] = "K001";
  EXPECT_EQ(Cached(r, name, code), "S");
  EXPECT_EQ(Cached(r, name, code), "S");
  name[9] = 'X';  // the module reuses its buffer for another name
  EXPECT_EQ(Cached(r, name, code), "X");
  name[9] = 'g';
  code[3] = '2';
  EXPECT_EQ(Cached(r, name, code), "N");
  std::strcpy(name, "Msp:CtlPa");  // shorter, at the same address
  EXPECT_EQ(Cached(r, name, code), "<unset>");
  std::strcpy(name, "MSP:CTLPAG");
  EXPECT_EQ(Cached(r, name, code), "N");
  r.Set("msp:ctlpag", "K002", "changed");
  EXPECT_EQ(Cached(r, name, code), "changed");
  r.Clear();
  EXPECT_EQ(Cached(r, name, code), "<unset>");
  r.Set("Msp:CtlPag", "K002", "again");
  EXPECT_EQ(Cached(r, name, code), "again");
  EXPECT_EQ(Cached(r, name, "K002   "), "again");
  EXPECT_EQ(Cached(r, name, "K0029"), "again");
  EXPECT_EQ(Cached(r, name, "K00"), "<unset>");
}

TEST(VariableCache, TwoRegistriesLongNamesAndMoreNamesThanEntries) {
  VariableRegistry a;
  VariableRegistry b;
  a.Set("Seguro", "S001", "A");
  b.Set("Seguro", "S001", "B");
  const char* seguro = "Seguro";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Cached(a, seguro, "S001"), "A");
    EXPECT_EQ(Cached(b, seguro, "S001"), "B");
  }
  const std::string long_name(40, 'L');
  a.Set(long_name, "S001", "long");
  EXPECT_EQ(Cached(a, long_name.c_str(), "S001"), "long");
  EXPECT_EQ(Cached(a, long_name.substr(0, 39).c_str(), "S001"), "<unset>");

  // One name address with more concepts than the cache has entries, so
  // that some share one.
  const char* ctlpag = "Msp:CtlPag";
  for (int i = 0; i < 200; ++i) a.Set(ctlpag, "K" + std::to_string(i), std::to_string(i));
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 200; ++i)
      ASSERT_EQ(Cached(a, ctlpag, ("K" + std::to_string(i)).c_str()), std::to_string(i));
  }

  std::vector<std::string> names;
  for (int i = 0; i < 500; ++i) {
    names.push_back("Var" + std::to_string(i));
    a.Set(names.back(), "C" + std::to_string(i % 7), std::to_string(i));
  }
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 500; ++i) {
      const std::string code = "C" + std::to_string(i % 7);
      ASSERT_EQ(Cached(a, names[i].c_str(), code.c_str()), std::to_string(i));
      ASSERT_EQ(Cached(a, names[i].c_str(), "C9"), "<unset>");
    }
  }
}

TEST(VariableCache, EachThreadAnswersFromItsOwnEntries) {
  VariableRegistry r;
  for (int i = 0; i < 40; ++i) r.Set("V" + std::to_string(i), "K1", std::to_string(i));
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Every thread uses the same buffer contents at its own addresses.
      std::vector<std::string> names;
      for (int i = 0; i < 40; ++i) names.push_back("V" + std::to_string(i));
      for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 40; ++i) {
          const int k = (i + t + round) % 40;
          if (Text(r, names[k].c_str(), "K1") != std::to_string(k)) ++wrong[t];
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace dorva::standin
