// The desktop shortcut on Windows: the shell link saved on the desktop is
// read back through the shell's own interface. Under Wine the desktop is the
// one of the private prefix that scripts/test-windows.sh sets up.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/shortcut.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path desktop_link() {
    PWSTR desktop = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &desktop))) {
        CoTaskMemFree(desktop);
        return {};
    }
    fs::path link = fs::path(desktop) / L"KVR Collection.lnk";
    CoTaskMemFree(desktop);
    return link;
}

struct LinkContent {
    bool loaded = false;
    std::wstring target;
    std::wstring folder;
};

// Needs COM initialised on this thread.
LinkContent read_link(const fs::path& link) {
    LinkContent c;
    IShellLinkW* shell_link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shell_link))))
        return c;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
            wchar_t buf[MAX_PATH] = {};
            if (SUCCEEDED(shell_link->GetPath(buf, MAX_PATH, nullptr, SLGP_RAWPATH))) c.target = buf;
            wchar_t dir[MAX_PATH] = {};
            if (SUCCEEDED(shell_link->GetWorkingDirectory(dir, MAX_PATH))) c.folder = dir;
            c.loaded = true;
        }
        file->Release();
    }
    shell_link->Release();
    return c;
}

bool same_path(const std::wstring& a, const fs::path& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

TEST(WindowsShortcut, SavedLinkNamesTheLauncherAndItsFolder) {
    const fs::path link = desktop_link();
    ASSERT_FALSE(link.empty());
    std::error_code ec;
    fs::remove(link, ec);

    kvr::test::TempDir t;
    // A non-ASCII folder ("Spiele ä") in the UTF-8 form with "/" that the
    // system hands over.
    const std::string exe = t / "Spiele \xC3\xA4/kvr-collection.exe";
    kvr::test::write_file(exe, "MZ");
    const fs::path native_exe = kvr::fs_path(exe).make_preferred();

    // Without COM on this thread: the call sets it up and takes it down again.
    ASSERT_TRUE(kvr::create_shortcut(exe));
    const HRESULT fresh = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(fresh, S_OK) << "create_shortcut left COM initialised";
    ASSERT_TRUE(SUCCEEDED(fresh));

    LinkContent c = read_link(link);
    ASSERT_TRUE(c.loaded);
    EXPECT_TRUE(same_path(c.target, native_exe)) << kvr::path_utf8(fs::path(c.target));
    EXPECT_TRUE(same_path(c.folder, native_exe.parent_path())) << kvr::path_utf8(fs::path(c.folder));

    // Pressed again, with the caller's own COM: the same link is saved again,
    // and the caller's COM stays initialised.
    ASSERT_TRUE(kvr::create_shortcut(exe));
    const HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(again, S_FALSE) << "create_shortcut took down the caller's COM";
    if (SUCCEEDED(again)) CoUninitialize();
    c = read_link(link);
    ASSERT_TRUE(c.loaded);
    EXPECT_TRUE(same_path(c.target, native_exe));
    EXPECT_TRUE(same_path(c.folder, native_exe.parent_path()));

    CoUninitialize();
    fs::remove(link, ec);
}

}  // namespace
