#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/shortcut.h"

namespace kvr {

bool create_shortcut(const std::string& exe) {
    PWSTR desktop = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &desktop))) {
        CoTaskMemFree(desktop);
        return false;
    }
    const std::wstring link = (std::filesystem::path(desktop) / L"KVR Collection.lnk").wstring();
    CoTaskMemFree(desktop);

    // The shell link stores the path as given; Windows' own form has backslashes.
    const std::filesystem::path target = fs_path(exe).make_preferred();
    const std::wstring folder = target.parent_path().wstring();
    // Only this call's own COM initialisation is undone, so a caller that
    // set up COM itself keeps it.
    const bool com_ready = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

    bool saved = false;
    IShellLinkW* shell_link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shell_link)))) {
        shell_link->SetPath(target.c_str());
        shell_link->SetWorkingDirectory(folder.c_str());
        IPersistFile* file = nullptr;
        if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            saved = SUCCEEDED(file->Save(link.c_str(), TRUE));
            file->Release();
        }
        shell_link->Release();
    }
    if (com_ready) CoUninitialize();
    return saved;
}

}  // namespace kvr
