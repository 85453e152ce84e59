// The binding's contract as a host of its own sees it: what each
// registration answers, what a call does with a look-up or a service that
// gives nothing, the context handed back, the thread's own queue buffer,
// and a version-1 host's mends. The host here owns its buffers; no
// stand-in.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dorva/dorva.h"
#include "dorva/field_codec.hpp"
#include "host/host_binding.h"

namespace dorva {
namespace {

using RowList = std::vector<std::pair<std::string, double>>;

// One thread's records and rows, and what the host saw of the module.
struct TestHost {
  // `view` points into these arrays and `answer` at `view`, so a TestHost must stay where it was
  // built: a copy would still point into the first one.
  std::array<unsigned char, DORVA_MSP_SIZE> msp{};
  std::array<unsigned char, DORVA_CMP_SIZE> cmp{};
  std::array<unsigned char, DORVA_CPR_SIZE> cpr{};
  std::array<unsigned char, DORVA_TNM_SIZE> tnm{};
  std::array<unsigned char, DORVA_CPT_SIZE> cpt{};
  std::array<char, DORVA_RRU_SIZE> rru{};
  std::array<unsigned char, DORVA_TAB_ROW_SIZE> shared_buffer{};
  std::array<unsigned char, DORVA_TAB_ROW_SIZE> own_buffer{};
  dorva_thread_records_v2 view{};
  // A test sets this to null to play a host that has no records for the thread.
  const dorva_thread_records_v2* answer = &view;  // what thread_records gives

  RowList rows;
  std::vector<const void*> queues;  // the queue handle of each row
  int callbacks = 0;                // every callback but facts
  int wrong_context = 0;
  int facts_calls = 0;
  dorva_call_facts facts{};
  bool null_variables = false;  // varcptgen answers NULL, with a stray length

  TestHost() {
    // The three pointers after rru stay null, and the tests get their rows all the same.
    view.records = {msp.data(), cmp.data(), cpr.data(), tnm.data(), cpt.data(),
                    rru.data(), nullptr,    nullptr,    nullptr};
    // Due by equal days, capital K001 of 50000, no interest or insurance.
    codec::StoreText(msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH, "L-1");
    codec::StoreWhole(msp.data() + DORVA_MSP_AMORTIZACION, 30);
    // The amount that the tests expect back in the single K001 row of a call.
    codec::StoreReal(msp.data() + DORVA_MSP_CUOTA, 50000);
    codec::StoreReal(tnm.data() + DORVA_TNM_DIAS_P, 30);
    codec::StoreText(cmp.data() + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, "K001");
  }
  void Use(TestHost* context) {
    ++callbacks;
    if (context != this) ++wrong_context;
  }
};

TestHost* Of(void* context) { return static_cast<TestHost*>(context); }

// The look-up counts itself as a callback, which is why a call that ends right after it leaves the
// count at 1.
const dorva_thread_records_v2* ThreadRecords(void* c) {
  Of(c)->Use(Of(c));
  return Of(c)->answer;
}
void ClearRecord(void* c, void*) { Of(c)->Use(Of(c)); }
// Answers a text for every key, where V1Binding answers NULL; the tests expect the same K001 row
// from both.
const char* GetByKey(void* c, void*, void*) {
  Of(c)->Use(Of(c));
  return "not found";
}
void AddRecord(void* c, void*) { Of(c)->Use(Of(c)); }
void AddRow(void* c, void* queue) {
  TestHost* h = Of(c);
  h->Use(h);
  const auto* row = static_cast<const unsigned char*>(queue);
  // The row is copied out at once, because the next row is written into the same buffer.
  h->rows.emplace_back(std::string(codec::LoadText(row + DORVA_TAB_CPTO, DORVA_TAB_CPTO_WIDTH)),
                       codec::LoadReal(row + DORVA_TAB_VALOR));
  // Kept as an address only, to tell afterwards whose buffer the module handed over.
  h->queues.push_back(queue);
}
const char* Varcptgen(void* c, const char*, const char*, const char*, const char*, unsigned char,
                      size_t* length) {
  Of(c)->Use(Of(c));
  // The length is set although there is no text, so a module that went by the length alone would
  // read 12345 bytes from a null pointer.
  if (Of(c)->null_variables) {
    *length = 12345;
    return nullptr;
  }
  *length = 0;
  // The other way to say that a variable has no value: a real, empty text of length 0.
  return "";
}
double OSldmsp(void* c, const char*, const char*, unsigned char, unsigned char, unsigned char) {
  Of(c)->Use(Of(c));
  // Well above the 50000 of the instalment.
  return 400000;
}
// Does not go through Use, so facts_calls and callbacks are separate counts. The struct is copied,
// so that a test can look at it after the call has returned.
void Facts(void* c, const dorva_call_facts* f) {
  ++Of(c)->facts_calls;
  Of(c)->facts = *f;
}

// The queue handle is the buffer itself, so add_row reads the row where the
// module wrote it.
dorva_host_v2 BindingFor(TestHost& h) {
  // The binding keeps the address of `h` and of its buffer, so the host must live as long as calls
  // may come through it.
  dorva_host_v2 b{};
  b.version = DORVA_HOST_VERSION_2;
  b.context = &h;
  b.thread_records = ThreadRecords;
  b.clear_record = ClearRecord;
  b.get_by_key = GetByKey;
  b.add_record = AddRecord;
  b.queue_buffer = h.shared_buffer.data();
  b.queue = h.shared_buffer.data();
  b.add_row = AddRow;
  b.varcptgen = Varcptgen;
  b.o_sldmsp = OSldmsp;
  b.facts = Facts;
  return b;
}

class BindingTest : public ::testing::Test {
 protected:
  // A registration outlasts the test body, but the TestHost it points to is a local of that body.
  // Clearing it here keeps the next test from calling into a host that is gone.
  void TearDown() override { dorva_clear_host(); }
};

TEST_F(BindingTest, VersionTwoRegistrationAnswersByCause) {
  TestHost h;
  struct Case {
    const char* name;
    void (*change)(dorva_host_v2&);
    int expected;
  };
  // Each case spoils one field of a complete binding, so the code answered can only come from that
  // field. Facts and the queue buffer are optional at registration; a thread may bring a buffer of
  // its own, and a lack of both shows only when a call is made.
  const Case cases[] = {
      {"complete", [](dorva_host_v2&) {}, DORVA_OK},
      {"no facts callback", [](dorva_host_v2& b) { b.facts = nullptr; }, DORVA_OK},
      {"no queue buffer of the binding", [](dorva_host_v2& b) { b.queue_buffer = nullptr; }, DORVA_OK},
      {"version 1 given to v2", [](dorva_host_v2& b) { b.version = DORVA_HOST_VERSION_1; },
       DORVA_ERR_VERSION},
      {"unknown version", [](dorva_host_v2& b) { b.version = 3; }, DORVA_ERR_VERSION},
      {"no thread_records", [](dorva_host_v2& b) { b.thread_records = nullptr; }, DORVA_ERR_MISSING_FUNCTION},
      {"no clear_record", [](dorva_host_v2& b) { b.clear_record = nullptr; }, DORVA_ERR_MISSING_FUNCTION},
      {"no get_by_key", [](dorva_host_v2& b) { b.get_by_key = nullptr; }, DORVA_ERR_MISSING_FUNCTION},
      {"no add_record", [](dorva_host_v2& b) { b.add_record = nullptr; }, DORVA_ERR_MISSING_FUNCTION},
      {"no add_row", [](dorva_host_v2& b) { b.add_row = nullptr; }, DORVA_ERR_MISSING_FUNCTION},
      {"no varcptgen", [](dorva_host_v2& b) { b.varcptgen = nullptr; }, DORVA_ERR_MISSING_FUNCTION},
      {"no o_sldmsp", [](dorva_host_v2& b) { b.o_sldmsp = nullptr; }, DORVA_ERR_MISSING_FUNCTION},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so that one change does not carry over to the next.
    dorva_host_v2 b = BindingFor(h);
    c.change(b);
    EXPECT_EQ(dorva_set_host_v2(&b), c.expected) << c.name;
    // The last error must agree with the returned code after a success as well as after a refusal.
    EXPECT_EQ(dorva_last_error(), c.expected) << c.name;
  }
  EXPECT_EQ(dorva_set_host_v2(nullptr), DORVA_ERR_NULL_HOST);
  EXPECT_EQ(dorva_last_error(), DORVA_ERR_NULL_HOST);
}

TEST_F(BindingTest, ARefusedBindingLeavesTheOneInForce) {
  TestHost h;
  const dorva_host_v2 good = BindingFor(h);
  ASSERT_EQ(dorva_set_host_v2(&good), DORVA_OK);
  // Differs from the accepted binding in one missing callback, so the row below can only have come
  // through `good`.
  dorva_host_v2 bad = good;
  bad.add_row = nullptr;
  EXPECT_EQ(dorva_set_host_v2(&bad), DORVA_ERR_MISSING_FUNCTION);
  DORVA();
  EXPECT_EQ(h.rows, (RowList{{"K001", 50000}}));
}

TEST_F(BindingTest, EveryCallbackGetsTheContextAndFactsComeOncePerCall) {
  TestHost h;
  const dorva_host_v2 b = BindingFor(h);
  ASSERT_EQ(dorva_set_host_v2(&b), DORVA_OK);
  DORVA();
  DORVA();
  // One row for each of the two calls: the second repeats the first, since nothing in the host's
  // records has changed in between.
  EXPECT_EQ(h.rows, (RowList{{"K001", 50000}, {"K001", 50000}}));
  EXPECT_GT(h.callbacks, 0);
  EXPECT_EQ(h.wrong_context, 0);
  EXPECT_EQ(h.facts_calls, 2);
  // The module fills in the size of the struct, here that of the header this test was built with.
  EXPECT_EQ(h.facts.size, sizeof(dorva_call_facts));
  EXPECT_EQ(h.facts.due, 1);
  EXPECT_EQ(h.facts.capital, 50000);
}

TEST_F(BindingTest, TheThreadsOwnQueueBufferTakesTheRows) {
  TestHost h;
  h.view.queue_buffer = h.own_buffer.data();
  h.view.queue = h.own_buffer.data();
  dorva_host_v2 b = BindingFor(h);
  // Only the binding's buffer is taken away; its queue handle still names shared_buffer. If the
  // module passed that handle on instead of the thread's, the check of `queues` below would show
  // it.
  b.queue_buffer = nullptr;
  ASSERT_EQ(dorva_set_host_v2(&b), DORVA_OK);
  DORVA();
  EXPECT_EQ(h.rows, (RowList{{"K001", 50000}}));
  EXPECT_EQ(h.queues, (std::vector<const void*>{h.own_buffer.data()}));
}

TEST_F(BindingTest, OwnQueueBuffersOnSeveralThreadsKeepEachThreadsRows) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 500;
  // Sized once and never grown, so each host keeps its address and its inner pointers stay valid.
  std::vector<TestHost> hosts(kThreads);
  // One binding; each thread's look-up gives that thread's records.
  static thread_local TestHost* mine = nullptr;
  // The callbacks are plain function pointers, so the lambdas below can capture nothing. They can
  // still use `mine`, because a static thread_local needs no capture.
  dorva_host_v2 b = BindingFor(hosts[0]);
  // With one binding for all threads a context could not tell them apart; thread_records and
  // add_row go by `mine` instead.
  b.context = nullptr;
  b.queue_buffer = nullptr;
  b.thread_records = [](void*) -> const dorva_thread_records_v2* { return mine->answer; };
  b.varcptgen = [](void*, const char*, const char*, const char*, const char*, unsigned char,
                   size_t* length) -> const char* {
    *length = 0;
    return "";
  };
  b.o_sldmsp = [](void*, const char*, const char*, unsigned char, unsigned char, unsigned char) {
    return 400000.0;
  };
  b.add_row = [](void*, void* queue) {
    const auto* row = static_cast<const unsigned char*>(queue);
    mine->rows.emplace_back(std::string(codec::LoadText(row + DORVA_TAB_CPTO, DORVA_TAB_CPTO_WIDTH)),
                            codec::LoadReal(row + DORVA_TAB_VALOR));
  };
  // Facts writes through the context, which is null here.
  b.facts = nullptr;
  // Registered once, before any thread starts, so that all of them call through the same binding.
  ASSERT_EQ(dorva_set_host_v2(&b), DORVA_OK);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&hosts, t] {
      TestHost& h = hosts[static_cast<std::size_t>(t)];
      h.view.queue_buffer = h.own_buffer.data();
      h.view.queue = h.own_buffer.data();
      // A different amount for each thread: thread 2 must see only 1002, and a row read from
      // another thread's buffer would show another number.
      codec::StoreReal(h.msp.data() + DORVA_MSP_CUOTA, 1000 + t);
      // Must come before the first DORVA on this thread, whose look-up dereferences it.
      mine = &h;
      for (int i = 0; i < kCalls; ++i) DORVA();
    });
  }
  // The rows are written by the threads without a lock and may be read only after the join.
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    const RowList& rows = hosts[static_cast<std::size_t>(t)].rows;
    // The count is checked as well as the content, since lost rows would leave the remaining ones
    // correct.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kCalls)) << "thread " << t;
    for (const auto& row : rows) EXPECT_EQ(row, (std::pair<std::string, double>{"K001", 1000 + t}));
  }
}

TEST_F(BindingTest, ALookUpThatGivesNothingEndsTheCallBeforeAnythingElse) {
  struct Case {
    const char* name;
    void (*change)(TestHost&, dorva_host_v2&);
  };
  // Either the whole look-up is null, or one of the six records, or there is no buffer at all: the
  // view of a new TestHost has none, so taking away the binding's leaves neither.
  const Case cases[] = {
      {"no records", [](TestHost& h, dorva_host_v2&) { h.answer = nullptr; }},
      {"no MSP", [](TestHost& h, dorva_host_v2&) { h.view.records.msp = nullptr; }},
      {"no CMP", [](TestHost& h, dorva_host_v2&) { h.view.records.cmp = nullptr; }},
      {"no CPR", [](TestHost& h, dorva_host_v2&) { h.view.records.cpr = nullptr; }},
      {"no TNM", [](TestHost& h, dorva_host_v2&) { h.view.records.tnm = nullptr; }},
      {"no CPT", [](TestHost& h, dorva_host_v2&) { h.view.records.cpt = nullptr; }},
      {"no RRU", [](TestHost& h, dorva_host_v2&) { h.view.records.rru = nullptr; }},
      {"no queue buffer anywhere", [](TestHost&, dorva_host_v2& b) { b.queue_buffer = nullptr; }},
  };
  for (const Case& c : cases) {
    // A new host for each case starts its counts at 0. The binding of the case before still names
    // a host that is gone, so registration must come before the call.
    TestHost h;
    dorva_host_v2 b = BindingFor(h);
    c.change(h, b);
    // Registration succeeds in every case, because what the look-up gives is first seen during a
    // call.
    ASSERT_EQ(dorva_set_host_v2(&b), DORVA_OK) << c.name;
    DORVA();
    EXPECT_TRUE(h.rows.empty()) << c.name;
    // The one callback is thread_records itself; no variable, balance or row may be asked for
    // after it.
    EXPECT_EQ(h.callbacks, 1) << c.name << ": only the look-up";
    EXPECT_EQ(h.facts_calls, 0) << c.name;
  }
}

TEST_F(BindingTest, AVariableGivenAsNullReadsAsEmpty) {
  TestHost h;
  // Makes varcptgen answer NULL with a length of 12345; the call must post the same row as with
  // empty texts.
  h.null_variables = true;
  const dorva_host_v2 b = BindingFor(h);
  ASSERT_EQ(dorva_set_host_v2(&b), DORVA_OK);
  DORVA();
  EXPECT_EQ(h.rows, (RowList{{"K001", 50000}}));
}

TEST_F(BindingTest, ClearedHostIsNotCalled) {
  TestHost h;
  const dorva_host_v2 b = BindingFor(h);
  ASSERT_EQ(dorva_set_host_v2(&b), DORVA_OK);
  dorva_clear_host();
  DORVA();
  // Not even the look-up is made once the host is cleared.
  EXPECT_EQ(h.callbacks, 0);
  ASSERT_EQ(dorva_set_host_v2(&b), DORVA_OK);
  DORVA();
  EXPECT_EQ(h.rows.size(), 1u) << "registered again, called again";
}

TEST_F(BindingTest, TheLibraryNamesItsReleaseAndItsBindingVersions) {
  EXPECT_STREQ(dorva_version(), DORVA_PROJECT_VERSION);
  // Bit n stands for binding version n: versions 1 and 2 give 2 + 4 = 6.
  EXPECT_EQ(dorva_host_versions(), (1u << 1) | (1u << 2));
}

// ---- version 1 ----

TestHost* v1_host = nullptr;

// Version 1 callbacks get no context, so they find their host through the global v1_host. The last
// call of V1Binding decides which host that is, and only one can be in use at a time.
dorva_host V1Binding(TestHost& h) {
  v1_host = &h;
  dorva_host b{};
  b.version = DORVA_HOST_VERSION_1;
  b.thread_records = []() -> const dorva_thread_records* {
    ++v1_host->callbacks;
    // Version 1 knows only the records, not the thread's own queue buffer that the version 2 view
    // adds.
    return v1_host->answer ? &v1_host->answer->records : nullptr;
  };
  b.clear_record = [](void*) {};
  b.get_by_key = [](void*, void*) -> const char* { return nullptr; };
  b.add_record = [](void*) {};
  b.queue_buffer = h.shared_buffer.data();
  b.queue = h.shared_buffer.data();
  // Shares AddRow with version 2, with the global host standing in for the context.
  b.add_row = [](void* queue) { AddRow(v1_host, queue); };
  b.varcptgen = [](const char*, const char*, const char*, const char*, unsigned char,
                   size_t* length) -> const char* {
    *length = 7;
    return nullptr;
  };
  b.o_sldmsp = [](const char*, const char*, unsigned char, unsigned char, unsigned char) { return 400000.0; };
  return b;
}

TEST_F(BindingTest, VersionOneRefusalsAnswerMinusOneAndTellTheCause) {
  TestHost h;
  struct Case {
    const char* name;
    void (*change)(dorva_host&);
    int cause;
  };
  // Unlike version 2, a missing queue buffer is refused at registration, as a version 1 look-up
  // has no place to give one for the thread.
  const Case cases[] = {
      {"another version", [](dorva_host& b) { b.version = DORVA_HOST_VERSION_2; }, DORVA_ERR_VERSION},
      {"no add_row", [](dorva_host& b) { b.add_row = nullptr; }, DORVA_ERR_MISSING_FUNCTION},
      {"no thread_records", [](dorva_host& b) { b.thread_records = nullptr; }, DORVA_ERR_MISSING_FUNCTION},
      {"no queue buffer", [](dorva_host& b) { b.queue_buffer = nullptr; }, DORVA_ERR_MISSING_BUFFER},
  };
  for (const Case& c : cases) {
    dorva_host b = V1Binding(h);
    c.change(b);
    // The return value is -1 whatever the cause; only dorva_last_error tells the causes apart.
    EXPECT_EQ(dorva_set_host(&b), -1) << c.name;
    EXPECT_EQ(dorva_last_error(), c.cause) << c.name;
  }
  EXPECT_EQ(dorva_set_host(nullptr), -1);
  EXPECT_EQ(dorva_last_error(), DORVA_ERR_NULL_HOST);
  const dorva_host b = V1Binding(h);
  EXPECT_EQ(dorva_set_host(&b), 0);
  // A success resets the cause left by the refusals above.
  EXPECT_EQ(dorva_last_error(), DORVA_OK);
}

TEST_F(BindingTest, VersionOneHostWhoseLookUpGivesNothingGetsACallThatPostsNothing) {
  TestHost h;
  const dorva_host b = V1Binding(h);
  ASSERT_EQ(dorva_set_host(&b), 0);
  // Changed after registration and still effective, because the records are looked up again in
  // each call. The same holds for the null cpt below and for its return.
  h.answer = nullptr;
  DORVA();
  EXPECT_TRUE(h.rows.empty());
  h.answer = &h.view;
  h.view.records.cpt = nullptr;
  DORVA();
  EXPECT_TRUE(h.rows.empty());
  h.view.records.cpt = h.cpt.data();
  DORVA();  // the NULL variable texts read as empty
  EXPECT_EQ(h.rows, (RowList{{"K001", 50000}}));
}

}  // namespace
}  // namespace dorva

namespace dorva {
namespace {

// A variable look-up that holds its call until the test lets it go.
std::atomic<bool> variable_asked{false};
std::atomic<bool> variable_released{false};
// Runs on the calling thread inside DORVA, so while it waits the call is still holding the binding
// it started with.
const char* HeldVariable(void* c, const char* a, const char* b, const char* d, const char* e, unsigned char f,
                         size_t* length) {
  // Raised before the wait, as the test's sign that the call is under way.
  variable_asked = true;
  while (!variable_released) std::this_thread::yield();
  // Passes its own context on, so the count goes to the host of the held call.
  return Varcptgen(c, a, b, d, e, f, length);
}

// A host that registers again for every call must not make the library
// grow with each registration, and no registration may refill the binding
// a running call still holds.
TEST_F(BindingTest, RegisteringAgainAndAgainKeepsAFewBindingsAndSparesTheOneAHeldCallUses) {
  TestHost held;
  dorva_host_v2 held_binding = BindingFor(held);
  held_binding.varcptgen = HeldVariable;
  // The flags are globals and are reset before the call starts; a leftover true would let the call
  // run through without being held.
  variable_asked = false;
  variable_released = false;
  ASSERT_EQ(dorva_set_host_v2(&held_binding), DORVA_OK);
  std::thread call([] { DORVA(); });
  while (!variable_asked) std::this_thread::yield();

  // A second host, so that the counts show which binding a call went through.
  TestHost other;
  const dorva_host_v2 other_binding = BindingFor(other);
  // Read while the call is held, so the held binding is already in this number and the loop is
  // measured against it.
  const std::size_t before = host::BindingsKept();
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(dorva_set_host_v2(&other_binding), DORVA_OK);
  // The one in force, the one the call holds, and the one filled before.
  EXPECT_LE(host::BindingsKept(), before + 2) << "each registration kept a binding of its own";

  // The join must follow the release, or the call would never end; it also makes the held host's
  // rows ready to be read here.
  variable_released = true;
  call.join();
  EXPECT_EQ(held.rows.size(), 1u) << "the held call posted through the binding it started with";
  EXPECT_EQ(held.wrong_context, 0);
  // After 10000 registrations of `other` the held call has still not touched it; only the new call
  // below goes through the binding now in force.
  EXPECT_EQ(other.callbacks, 0);
  DORVA();
  EXPECT_EQ(other.rows.size(), 1u);
}

}  // namespace
}  // namespace dorva
