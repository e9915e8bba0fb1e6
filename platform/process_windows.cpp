// Windows: CreateProcessW with the program's path quoted as CommandLineToArgvW
// reads it, and the console's Ctrl-C noted by a handler. The child shares the
// console, so Ctrl-C reaches it by itself; the child runs in a job of its own,
// so that what it started ends with it when Ctrl-C ended the run.
#include <windows.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/interruption.h"
#include "platform/process.h"
#include "platform/utf16_windows.h"

struct ChildProcess {
    HANDLE process = nullptr;
    HANDLE input = nullptr;   // the write end of its standard input
    HANDLE output = nullptr;  // the read end of its standard output and error
    HANDLE job = nullptr;     // the child and what it starts; none where the system gave none
};

namespace {

void close_end(HANDLE& handle) {
    if (handle != nullptr) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

// One argument as CommandLineToArgvW reads it back: quoted when it holds a
// blank or a quote, with the backslashes before a quote (and before the
// closing one) doubled.
std::wstring quoted_argument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += character;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

constexpr DWORD control_c_exit = 0xC000013A;

// Room for a run's words between two looks at the pipe.
constexpr DWORD pipe_bytes = 65536;
// How long a look at a quiet pipe waits for the child to end.
constexpr DWORD output_poll_milliseconds = 10;

// A job for the child, into which it is put before it runs; none where the
// system cannot nest one in the job that this process may be in, and then
// the child runs as it would have.
HANDLE job_for(HANDLE process) {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr && !AssignProcessToJobObject(job, process)) {
        CloseHandle(job);
        job = nullptr;
    }
    return job;
}

}  // namespace

ChildProcess* start_child(const std::string& program, const std::string& folder, int& error) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE input_read = nullptr;
    HANDLE input_write = nullptr;
    HANDLE output_read = nullptr;
    HANDLE output_write = nullptr;
    if (!CreatePipe(&input_read, &input_write, &inheritable, 0) ||
        !CreatePipe(&output_read, &output_write, &inheritable, pipe_bytes)) {
        error = static_cast<int>(GetLastError());
        for (HANDLE* end : {&input_read, &input_write, &output_read, &output_write}) {
            close_end(*end);
        }
        return nullptr;
    }
    // Only the child's ends are inherited.
    SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read;
    startup.hStdOutput = output_write;
    startup.hStdError = output_write;
    std::wstring wide_program = utf16_of(program).value_or(std::wstring());
    std::wstring command_line = quoted_argument(wide_program);
    std::wstring wide_folder = utf16_of(folder).value_or(std::wstring());
    PROCESS_INFORMATION started{};
    BOOL ok = FALSE;
    DWORD start_error = ERROR_SUCCESS;
    // A start that fails for a passing reason (Wine's "Internal error" once in
    // a while) is tried once more; a program that is not there is not.
    for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
        if (attempt > 0 &&
            (start_error == ERROR_FILE_NOT_FOUND || start_error == ERROR_PATH_NOT_FOUND)) {
            break;
        }
        ok = CreateProcessW(wide_program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                            CREATE_SUSPENDED, nullptr, wide_folder.c_str(), &startup, &started);
        start_error = GetLastError();
    }
    close_end(input_read);
    close_end(output_write);
    if (!ok) {
        error = static_cast<int>(start_error);
        close_end(input_write);
        close_end(output_read);
        return nullptr;
    }
    HANDLE job = job_for(started.hProcess);
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    return new ChildProcess{started.hProcess, input_write, output_read, job};
}

void send_input(ChildProcess* child, std::string_view text) {
    while (!text.empty()) {
        DWORD sent = 0;
        if (!WriteFile(child->input, text.data(), static_cast<DWORD>(text.size()), &sent,
                       nullptr) ||
            sent == 0) {
            break;
        }
        text.remove_prefix(sent);
    }
    close_end(child->input);
}

// The pipe is looked at while the child lives, and read to its end once the
// child has ended, whoever else still holds its write end; 0 at that end, or
// once every writer has closed it.
std::size_t read_output(ChildProcess* child, char* buffer, std::size_t size) {
    for (bool ended = false;;) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(child->output, nullptr, 0, nullptr, &waiting, nullptr)) {
            return 0;
        }
        if (waiting > 0) {
            DWORD got = 0;
            const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, waiting));
            return ReadFile(child->output, buffer, wanted, &got, nullptr) ? got : 0;
        }
        if (ended) {
            return 0;
        }
        ended = WaitForSingleObject(child->process, output_poll_milliseconds) == WAIT_OBJECT_0;
    }
}

ChildEnd wait_child(ChildProcess* child) {
    close_end(child->input);
    close_end(child->output);
    WaitForSingleObject(child->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child->process, &code);
    close_end(child->process);
    // After Ctrl-C, what the child started and left ends too, as a POSIX
    // process group does.
    if (child->job != nullptr && (code == control_c_exit || interrupted())) {
        TerminateJobObject(child->job, control_c_exit);
    }
    close_end(child->job);
    delete child;
    ChildEnd end;
    if (code >= 0xC0000000) {
        end.exception = code;
        end.interrupted = code == control_c_exit;
    } else {
        end.status = static_cast<int>(code);
    }
    return end;
}
