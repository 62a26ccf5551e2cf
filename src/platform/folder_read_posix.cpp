/*
 * Lists a folder for display and examines an entry only when readdir's type does not settle its
 * kind. Links are followed to classify their target, and a second look at the entry itself tells a
 * broken link from other failures. read_folder delivers the whole listing or none of it, and
 * file_size_of supplies the sizes it left out.
 */
#include "platform/folder_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kvr {
namespace {

FolderError from_errno(int e) {
    switch (e) {
    case EACCES:
    case EPERM: return FolderError::Denied;
    case ENOENT: return FolderError::Missing;
    case ELOOP: return FolderError::Loop;
    case ENOTDIR: return FolderError::NotFolder;
    default: return FolderError::Other;
    }
}

FolderItemKind kind_of(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return FolderItemKind::Folder;
    if (S_ISREG(st.st_mode)) return FolderItemKind::File;
    return FolderItemKind::Other;
}

}  // namespace

FolderError read_folder(const std::string& folder, std::vector<FolderItem>& items, std::string& system_text) {
    items.clear();
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        const int e = errno;
        system_text = std::generic_category().message(e);
        return from_errno(e);
    }
    const int fd = dirfd(dir);
    // A null from readdir means the end only if errno is still 0, so it is cleared here and again
    // after an entry, whose fstatat may have set it.
    errno = 0;
    while (dirent* d = readdir(dir)) {
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        FolderItem item;
        item.name = n;
        item.hidden = n[0] == '.';
        struct stat st;
        // Folders and files need no stat for what is listed (a file's size is
        // asked when it is shown); links need one to follow them, and file
        // systems without types one to tell anything at all.
        if (d->d_type == DT_DIR) {
            item.kind = FolderItemKind::Folder;
        } else if (d->d_type == DT_REG) {
            item.kind = FolderItemKind::File;
        } else if (fstatat(fd, n, &st, 0) == 0) {
            // st describes the target here, so a link to a folder gets kind Folder with link set.
            item.kind = kind_of(st);
            if (item.kind == FolderItemKind::File) {
                item.size = static_cast<std::uint64_t>(st.st_size);
                item.size_known = true;
            }
            item.link = d->d_type == DT_LNK;
            if (d->d_type == DT_UNKNOWN) {
                struct stat own;
                // st came from the target, so only a look without following shows whether the
                // entry is a link.
                item.link = fstatat(fd, n, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
            }
        } else {
            // Saved first, because the next fstatat can overwrite errno. Two links that point at
            // each other give ELOOP and so LoopLink; a missing target gives ENOENT and so
            // DeadLink.
            const int e = errno;
            struct stat own;
            item.link = fstatat(fd, n, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
            item.kind = !item.link ? FolderItemKind::Other
                        : e == ELOOP ? FolderItemKind::LoopLink
                        : e == ENOENT ? FolderItemKind::DeadLink
                                      : FolderItemKind::Other;
        }
        items.push_back(std::move(item));
        errno = 0;
    }
    const int e = errno;
    closedir(dir);
    if (e != 0) {
        items.clear();
        system_text = std::generic_category().message(e);
        return from_errno(e);
    }
    return FolderError::None;
}

bool file_size_of(const std::string& folder, const std::string& name, std::uint64_t& size) {
    // An empty folder means the current one, as in read_folder; "/" and "a" give "/a" without a
    // second slash.
    const std::string path = folder.empty() ? name : (folder.back() == '/' ? folder + name : folder + "/" + name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

}  // namespace kvr
