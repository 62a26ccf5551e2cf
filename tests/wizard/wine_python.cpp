// A Windows "python.exe" for the Windows tests under Wine, where no Windows
// Python can be had: it runs the host's /usr/bin/python3 as a Unix process
// (Wine starts ELF programs natively) with this program's arguments, drive
// Z: paths turned into host paths. Wine connects no Windows pipe to a Unix
// process and reports no exit status for it, so the output goes through a
// file that this program copies to its own standard output as it grows, the
// end of its standard input is passed on through a FIFO, and the exit status
// comes back in a file. Its own exit code is Python's.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// "Z:\tmp\x" and "Z:/tmp/x" are the host's "/tmp/x".
std::string host_path(std::string a) {
    if (a.size() >= 2 && (a[0] == 'Z' || a[0] == 'z') && a[1] == ':') {
        a.erase(0, 2);
        for (char& c : a)
            if (c == '\\') c = '/';
    }
    return a;
}

std::string quoted(const std::string& a) {
    std::string q = "'";
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool exists(const std::string& dos) { return GetFileAttributesW(wide(dos).c_str()) != INVALID_FILE_ATTRIBUTES; }

void write_text(const std::string& dos, const std::string& text) {
    if (FILE* f = _wfopen(wide(dos).c_str(), L"wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::string dir = "/tmp/kvr-wine-python-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(GetTickCount64());
    const std::string dos = "Z:" + dir;
    CreateDirectoryW(wide(dos).c_str(), nullptr);

    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    std::string py = "/usr/bin/python3";
    for (int i = 1; i < argc; ++i) py += " " + quoted(host_path(utf8(argv[i])));
    const std::string script =
        "cd " + quoted(host_path(utf8(cwd))) + " || exit 97\n"
        "mkfifo " + quoted(dir + "/in") + " || exit 98\n"
        "( while [ ! -e " + quoted(dir + "/stdin-closed") + " ]; do sleep 0.05; done ) > " + quoted(dir + "/in") + " &\n" +
        py + " < " + quoted(dir + "/in") + " > " + quoted(dir + "/out") + " 2>&1\n"
        "echo $? > " + quoted(dir + "/code.tmp") + "\n"
        "mv " + quoted(dir + "/code.tmp") + " " + quoted(dir + "/code") + "\n"
        "kill $! 2>/dev/null\n";
    write_text(dos + "/run.sh", script);

    std::wstring cmd = L"\"Z:\\bin\\sh\" " + wide(dir + "/run.sh");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 96;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    // The end of this program's input is the end of Python's.
    std::thread([dos] {
        char buf[4096];
        DWORD n = 0;
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        while (in && in != INVALID_HANDLE_VALUE && ReadFile(in, buf, sizeof buf, &n, nullptr) && n > 0) {
        }
        write_text(dos + "/stdin-closed", "");
    }).detach();

    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    long long sent = 0;
    auto copy_new = [&] {
        FILE* f = _wfopen(wide(dos + "/out").c_str(), L"rb");
        if (!f) return;
        _fseeki64(f, sent, SEEK_SET);
        char buf[4096];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            DWORD w = 0;
            WriteFile(out, buf, static_cast<DWORD>(n), &w, nullptr);
            sent += static_cast<long long>(n);
        }
        std::fclose(f);
    };
    while (!exists(dos + "/code")) {
        copy_new();
        Sleep(10);
    }
    copy_new();
    int code = 95;
    if (FILE* f = _wfopen(wide(dos + "/code").c_str(), L"rb")) {
        if (std::fscanf(f, "%d", &code) != 1) code = 95;
        std::fclose(f);
    }
    for (const char* name : {"/out", "/code", "/run.sh", "/in", "/stdin-closed"}) DeleteFileW(wide(dos + name).c_str());
    RemoveDirectoryW(wide(dos).c_str());
    return code;
}
