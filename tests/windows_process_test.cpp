// The Windows child processes of vxtract-whole-disc, run under Wine: a child
// that leaves a process behind holding its output pipe still ends its run
// when it ends, and what it started ends with it when Ctrl-C ended it. This
// program is its own child: VXTRACT_TEST_CHILD tells it which part to play.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/process.h"

namespace {

constexpr DWORD control_c_exit = 0xC000013A;
constexpr const char* role_variable = "VXTRACT_TEST_CHILD";

std::wstring own_path() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return self;
}

// Starts a copy of this program as the holder, which inherits the output
// pipe and holds it far longer than any test may take, says the holder's
// process id and ends with `code`.
int play_the_child(DWORD code) {
    const std::wstring self = own_path();
    SetEnvironmentVariableA(role_variable, "holder");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    std::wstring command_line = L"\"" + self + L"\"";
    if (!CreateProcessW(self.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &started)) {
        return 2;
    }
    const std::string line = std::to_string(started.dwProcessId) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
    ExitProcess(code);
}

struct ChildCase {
    const char* name;
    DWORD code;
    bool holder_ends;  // with the child's run
};
const ChildCase child_cases[] = {
    {"EndedByItself", 3, false},
    {"EndedByCtrlC", control_c_exit, true},
};

void PrintTo(const ChildCase& row, std::ostream* out) {
    *out << row.name;
}

class ChildProcesses : public testing::TestWithParam<ChildCase> {};

TEST_P(ChildProcesses, RunEndsWithTheChildWhateverItLeftBehind) {
    const ChildCase& row = GetParam();
    char self_bytes[MAX_PATH * 3];
    WideCharToMultiByte(CP_UTF8, 0, own_path().c_str(), -1, self_bytes, sizeof self_bytes, nullptr,
                        nullptr);
    SetEnvironmentVariableA(role_variable, std::to_string(row.code).c_str());
    int error = 0;
    ChildProcess* child = start_child(self_bytes, ".", error);
    SetEnvironmentVariableA(role_variable, nullptr);
    ASSERT_NE(child, nullptr) << error;
    send_input(child, "");

    // The holder keeps the pipe open; the reads end once the child has.
    std::string said;
    char buffer[256];
    while (std::size_t got = read_output(child, buffer, sizeof buffer)) {
        said.append(buffer, got);
    }
    const DWORD holder_id = std::strtoul(said.c_str(), nullptr, 10);
    ASSERT_NE(holder_id, 0u) << said;
    HANDLE holder = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, holder_id);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(WaitForSingleObject(holder, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    const ChildEnd end = wait_child(child);
    if (row.code == control_c_exit) {
        EXPECT_TRUE(end.interrupted);
    } else {
        EXPECT_EQ(end.status, static_cast<int>(row.code));
    }
    // Long enough for a job's end to reach it; a holder left alone sleeps on.
    const DWORD holder_state = WaitForSingleObject(holder, row.holder_ends ? 10000 : 500);
    EXPECT_EQ(holder_state == WAIT_OBJECT_0, row.holder_ends);
    TerminateProcess(holder, 1);  // by its id, whatever the test saw
    CloseHandle(holder);
}

INSTANTIATE_TEST_SUITE_P(Children, ChildProcesses, testing::ValuesIn(child_cases),
                         [](const testing::TestParamInfo<ChildCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

int main(int argc, char** argv) {
    if (const char* role = std::getenv(role_variable)) {
        if (std::string(role) == "holder") {
            Sleep(30 * 60 * 1000);
            return 0;
        }
        return play_the_child(std::strtoul(role, nullptr, 10));
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
