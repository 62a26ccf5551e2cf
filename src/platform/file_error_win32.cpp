/*
 * Gives Windows error numbers a portable condition, so the text lookup can compare them with
 * std::errc values. Codes of the system category go through a table first; codes of other
 * categories use their own default mapping.
 */
#include "platform/file_error.h"

#include <windows.h>

namespace kvr {
namespace {

struct Mapping {
    DWORD code;
    std::errc condition;
};

// Several codes may share a condition: ERROR_SHARING_VIOLATION and ERROR_LOCK_VIOLATION both end
// as "wird gerade benutzt". A condition used here needs a row in kReasons of file_error.cpp too,
// otherwise the user sees only the number.
constexpr Mapping kMappings[] = {
    {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_INVALID_DRIVE, std::errc::no_such_device},
    {ERROR_BAD_NETPATH, std::errc::no_such_file_or_directory},
    {ERROR_BAD_NET_NAME, std::errc::no_such_file_or_directory},
    {ERROR_ACCESS_DENIED, std::errc::permission_denied},
    {ERROR_SHARING_VIOLATION, std::errc::device_or_resource_busy},
    {ERROR_LOCK_VIOLATION, std::errc::device_or_resource_busy},
    {ERROR_DISK_FULL, std::errc::no_space_on_device},
    {ERROR_HANDLE_DISK_FULL, std::errc::no_space_on_device},
    {ERROR_WRITE_PROTECT, std::errc::read_only_file_system},
    {ERROR_FILE_EXISTS, std::errc::file_exists},
    {ERROR_ALREADY_EXISTS, std::errc::file_exists},
    {ERROR_DIR_NOT_EMPTY, std::errc::directory_not_empty},
    {ERROR_DIRECTORY, std::errc::not_a_directory},
    {ERROR_FILENAME_EXCED_RANGE, std::errc::filename_too_long},
    {ERROR_INVALID_NAME, std::errc::invalid_argument},
    {ERROR_BAD_PATHNAME, std::errc::invalid_argument},
    {ERROR_INVALID_PARAMETER, std::errc::invalid_argument},
    {ERROR_NOT_ENOUGH_MEMORY, std::errc::not_enough_memory},
    {ERROR_OUTOFMEMORY, std::errc::not_enough_memory},
    {ERROR_TOO_MANY_OPEN_FILES, std::errc::too_many_files_open},
    {ERROR_NOT_SAME_DEVICE, std::errc::cross_device_link},
    {ERROR_CRC, std::errc::io_error},
    {ERROR_READ_FAULT, std::errc::io_error},
    {ERROR_WRITE_FAULT, std::errc::io_error},
    {ERROR_GEN_FAILURE, std::errc::io_error},
    {ERROR_NOT_READY, std::errc::no_such_device},
    {ERROR_CANT_RESOLVE_FILENAME, std::errc::too_many_symbolic_link_levels},
    {ERROR_NOT_SUPPORTED, std::errc::operation_not_supported},
};

}  // namespace

std::error_condition file_error_condition(const std::error_code& ec) {
    if (ec.category() == std::system_category()) {
        for (const Mapping& m : kMappings)
            if (static_cast<DWORD>(ec.value()) == m.code) return std::make_error_condition(m.condition);
        // The number keeps its category, since the same value means something else as an errno: 13
        // is ERROR_INVALID_DATA here but EACCES there. It then equals no std::errc and is shown as
        // "Systemfehler 13".
        return std::error_condition(ec.value(), std::system_category());
    }
    return ec.default_error_condition();
}

}  // namespace kvr
