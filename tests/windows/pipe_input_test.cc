// Standard input handed over as a Windows pipe that reads messages, as a
// host serving a scenario through a named pipe may hand it: a message of no
// bytes is no end, a message longer than one read comes in parts, and the
// pipe ends when its writer closes it or, having flushed it, disconnects.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/input_file.h"

namespace dorva::platform {
namespace {

TEST(PipeInput, AMessagePipeOnStandardInputIsReadWhole) {
  struct Case {
    std::vector<std::string> messages;
    bool disconnect;  // the server ends the connection rather than closing its end
  };
  const std::vector<Case> cases = {
      {{"", "{\"loans\": []}"}, false},                // a message of no bytes first
      {{"{\"loans\": [", "", "]}"}, true},             // and between two
      {{"{\"loans\": [], \"concepts\": []}"}, false},  // longer than one read
  };
  const HANDLE own_input = ::GetStdHandle(STD_INPUT_HANDLE);
  int round = 0;
  for (const auto& [messages, disconnect] : cases) {
    std::string whole;
    for (const std::string& m : messages) whole += m;
    SCOPED_TRACE(whole);
    const std::wstring name = L"\\\\.\\pipe\\dorva-pipe-input-" + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(++round);
    const HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                             PIPE_TYPE_MESSAGE | PIPE_WAIT, 1, 1 << 16, 1 << 16, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const HANDLE client = ::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    DWORD mode = PIPE_READMODE_MESSAGE;
    ASSERT_TRUE(::SetNamedPipeHandleState(client, &mode, nullptr, nullptr));
    std::thread writer([&] {
      for (const std::string& m : messages) {
        DWORD put = 0;
        ::WriteFile(server, m.data(), static_cast<DWORD>(m.size()), &put, nullptr);
      }
      ::FlushFileBuffers(server);  // until the reader has taken every message
      if (disconnect) ::DisconnectNamedPipe(server);
      ::CloseHandle(server);
    });
    std::string error, read;
    bool opened = false, failed = false, regular = true;
    {
      ::SetStdHandle(STD_INPUT_HANDLE, client);
      InputFile in;
      opened = in.Open("-", error);
      ::SetStdHandle(STD_INPUT_HANDLE, own_input);
      ::CloseHandle(client);  // the input holds a handle of its own
      regular = in.regular();
      failed = !opened;
      while (!failed) {
        char part[8];
        const std::ptrdiff_t n = in.ReadAt(0, part, sizeof part);
        failed = n < 0;
        if (n <= 0) break;
        read.append(part, static_cast<std::size_t>(n));
      }
      if (failed && opened) error = in.error();
    }  // closed: a writer still waiting for its reader is let go
    writer.join();
    EXPECT_TRUE(opened && !failed) << error;
    EXPECT_FALSE(regular);
    EXPECT_EQ(read, whole);
  }
}

}  // namespace
}  // namespace dorva::platform
