// CreateProcessW suspended, placed into a job object with kill-on-close, then
// resumed: nothing the script starts can run before it is in the job, and
// closing the job (at the end of the run, or when this process ends in any
// way) ends the whole tree. The output pipe is anonymous and cannot be waited
// on, so it is peeked before every read; a read therefore never blocks.
#include "platform/process_group.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_text.h"

namespace kvr {

struct ProcessGroup {
    HANDLE process = nullptr;
    HANDLE job = nullptr;   // nullptr when the child could not be put into one
    HANDLE out = nullptr;   // read end of the output pipe; the reader's
    HANDLE in = nullptr;    // write end of the input pipe; the owner's
    std::mutex mutex;       // ending the job against closing it
    bool finished = false;  // guarded by mutex
    int status = -1;        // guarded by mutex, valid once finished
};

namespace {

void close_handle(HANDLE& h) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
}

// One argument as the C runtime's command-line parser reads it back.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    line.push_back(L'"');
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        line.push_back(c);
        backslashes = 0;
    }
    line.append(backslashes * 2, L'\\');
    line.push_back(L'"');
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// This process's environment block with the overrides, double-NUL ended.
std::wstring environment_block(const GroupSpawn& s) {
    std::vector<std::pair<std::wstring, std::wstring>> set;
    for (const auto& [k, v] : s.env) set.emplace_back(win32::widen(k), win32::widen(v));
    std::wstring block;
    if (wchar_t* env = GetEnvironmentStringsW()) {
        for (const wchar_t* e = env; *e != L'\0'; e += wcslen(e) + 1) {
            const std::wstring_view entry(e);
            // Names such as "=C:" begin with "=": the separator is the next one.
            const std::wstring_view name = entry.substr(0, entry.find(L'=', 1));
            bool replaced = false;
            for (const auto& kv : set) replaced = replaced || same_name(name, kv.first);
            if (!replaced) block.append(entry).push_back(L'\0');
        }
        FreeEnvironmentStringsW(env);
    }
    for (const auto& [k, v] : set) block.append(k).append(L"=").append(v).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

HANDLE make_job() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // A helper that asks to leave the job (CREATE_BREAKAWAY_FROM_JOB, as a
    // daemon meant to outlive its caller does) may, like a POSIX helper that
    // makes a session of its own; refused, its start would fail.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

void end_tree(ProcessGroup* g) {
    if (g->job != nullptr) TerminateJobObject(g->job, 1);
    else TerminateProcess(g->process, 1);
}

}  // namespace

ProcessGroup* group_spawn(const GroupSpawn& s, std::string& error) {
    if (s.args.empty()) {
        error = win32::error_text(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::wstring command;
    for (const auto& a : s.args) {
        if (!command.empty()) command.push_back(L' ');
        append_quoted(command, win32::widen(a));
    }
    std::wstring env = environment_block(s);
    const std::wstring dir = win32::widen(s.working_dir);

    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    HANDLE out_read = nullptr, out_write = nullptr, in_read = nullptr, in_write = nullptr;
    auto fail = [&](DWORD code) -> ProcessGroup* {
        error = win32::error_text(code);
        close_handle(out_read);
        close_handle(out_write);
        close_handle(in_read);
        close_handle(in_write);
        return nullptr;
    };
    if (!CreatePipe(&out_read, &out_write, &inherit, 0) || !SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0))
        return fail(GetLastError());
    if (s.stdin_pipe) {
        if (!CreatePipe(&in_read, &in_write, &inherit, 0) || !SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0))
            return fail(GetLastError());
    } else {
        in_read = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr);
        if (in_read == INVALID_HANDLE_VALUE) {
            in_read = nullptr;
            return fail(GetLastError());
        }
    }

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = out_write;
    PROCESS_INFORMATION pi{};
    // No console window for a console script: its output comes through the pipe.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | CREATE_NO_WINDOW;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, env.data(),
                        dir.empty() ? nullptr : dir.c_str(), &si, &pi))
        return fail(GetLastError());
    close_handle(out_write);
    close_handle(in_read);

    // A launcher that itself runs in a job that forbids nesting cannot give
    // the script one; the script then runs as a single process.
    HANDLE job = make_job();
    if (job != nullptr && !AssignProcessToJobObject(job, pi.hProcess)) close_handle(job);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);

    auto* g = new ProcessGroup;
    g->process = pi.hProcess;
    g->job = job;
    g->out = out_read;
    g->in = in_write;
    return g;
}

GroupRead group_read(ProcessGroup* g, char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (g->out == nullptr) return GroupRead::End;
    DWORD available = 0;
    // A failed peek is a broken pipe: every writer has closed it.
    if (!PeekNamedPipe(g->out, nullptr, 0, nullptr, &available, nullptr)) return GroupRead::End;
    if (available == 0) return GroupRead::Idle;
    DWORD n = 0;
    const DWORD want = available < size ? available : static_cast<DWORD>(size);
    if (!ReadFile(g->out, buffer, want, &n, nullptr)) return GroupRead::End;
    got = n;
    return n > 0 ? GroupRead::Data : GroupRead::Idle;
}

// Peeked in short steps: a wake-up within about a millisecond of new data,
// without spinning a core.
void group_wait_output(ProcessGroup* g, int timeout_ms) {
    if (g->out == nullptr) return;
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(g->out, nullptr, 0, nullptr, &available, nullptr) || available > 0) return;
        if (GetTickCount64() >= until) return;
        Sleep(1);
    }
}

bool group_exited(ProcessGroup* g, int& code) {
    std::lock_guard<std::mutex> lock(g->mutex);
    if (g->finished) {
        code = g->status;
        return true;
    }
    if (WaitForSingleObject(g->process, 0) != WAIT_OBJECT_0) return false;
    DWORD status = 0;
    if (!GetExitCodeProcess(g->process, &status)) return false;
    // The full 32-bit status: NTSTATUS crash codes such as 0xC0000005 come out
    // negative, like a signal on POSIX.
    code = static_cast<int>(status);
    return true;
}

void group_signal(ProcessGroup* g, bool) {
    std::lock_guard<std::mutex> lock(g->mutex);
    if (!g->finished) end_tree(g);
}

void group_close_input(ProcessGroup* g) { close_handle(g->in); }

int group_finish(ProcessGroup* g) {
    std::lock_guard<std::mutex> lock(g->mutex);
    if (g->finished) return g->status;
    end_tree(g);
    close_handle(g->job);
    WaitForSingleObject(g->process, INFINITE);
    DWORD status = 0;
    g->status = GetExitCodeProcess(g->process, &status) ? static_cast<int>(status) : -1;
    g->finished = true;
    close_handle(g->process);
    close_handle(g->out);
    return g->status;
}

void group_free(ProcessGroup* g) {
    if (g == nullptr) return;
    group_finish(g);
    close_handle(g->in);
    delete g;
}

void groups_follow_interrupts() {}

}  // namespace kvr
