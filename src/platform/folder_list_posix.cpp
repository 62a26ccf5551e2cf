/*
 * Reads a folder with readdir and sorts each entry into a type without following links. Entries
 * read before a failure stay in the list.
 */
#include "platform/folder_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kvr {

bool list_folder(const std::string& folder, std::vector<FolderEntry>& entries, std::error_code& ec) {
    entries.clear();
    ec.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (!d) {
            if (errno != 0) ec = std::error_code(errno, std::generic_category());
            break;
        }
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        FolderEntry e;
        e.name = d->d_name;
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type to a stat of its own.
            struct stat st {};
            // lstat describes the link itself, so a link to a folder stays a link. If it fails,
            // the type stays unknown and ends as Other.
            if (::lstat((folder + "/" + e.name).c_str(), &st) == 0)
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : 0;
        }
        e.type = type == DT_REG   ? FolderEntry::Type::File
                 : type == DT_DIR ? FolderEntry::Type::Folder
                 : type == DT_LNK ? FolderEntry::Type::Link
                                  : FolderEntry::Type::Other;
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    return !ec;
}

}  // namespace kvr
