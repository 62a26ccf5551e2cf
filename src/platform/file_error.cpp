/*
 * Turns an error code into a short German reason and builds the full message around it.
 * file_error_text tries its cases in a fixed order: the category private to this file, the quota
 * error, the table by portable condition, and last the bare number. file_error_message wraps that
 * reason for the user and logs it beside the code's own text.
 */
#include "platform/file_error.h"

#include <SDL3/SDL_log.h>

#include <cerrno>

namespace kvr {
namespace {

class FileErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "kvr-file"; }
    std::string message(int) const override { return "not a regular file"; }
};

// Categories compare by address, so one object must serve every code made here; file_error_text
// relies on that.
const FileErrorCategory& file_category() {
    static const FileErrorCategory category;
    return category;
}

struct Reason {
    std::errc code;
    const char* text;
};

// The causes a user can do something about, by their portable condition.
constexpr Reason kReasons[] = {
    {std::errc::no_space_on_device, "kein Speicherplatz frei"},
    {std::errc::permission_denied, "keine Berechtigung"},
    {std::errc::operation_not_permitted, "nicht erlaubt"},
    {std::errc::read_only_file_system, "Datenträger ist schreibgeschützt"},
    {std::errc::no_such_file_or_directory, "nicht vorhanden"},
    {std::errc::not_a_directory, "ein Teil des Pfads ist kein Ordner"},
    {std::errc::is_a_directory, "ist ein Ordner"},
    {std::errc::file_exists, "ist schon vorhanden"},
    {std::errc::directory_not_empty, "Ordner ist nicht leer"},
    {std::errc::filename_too_long, "Pfad zu lang"},
    {std::errc::too_many_symbolic_link_levels, "zu viele verkettete Verknüpfungen"},
    {std::errc::device_or_resource_busy, "wird gerade benutzt"},
    {std::errc::text_file_busy, "wird gerade benutzt"},
    {std::errc::io_error, "Lese- oder Schreibfehler des Datenträgers"},
    {std::errc::too_many_files_open, "zu viele offene Dateien"},
    {std::errc::too_many_files_open_in_system, "zu viele offene Dateien"},
    {std::errc::file_too_large, "Datei zu groß"},
    {std::errc::cross_device_link, "liegt auf einem anderen Datenträger"},
    {std::errc::not_enough_memory, "nicht genug Arbeitsspeicher"},
    {std::errc::invalid_argument, "ungültiger Name"},
    {std::errc::illegal_byte_sequence, "ungültiger Name"},
    {std::errc::no_such_device, "Datenträger nicht vorhanden"},
    {std::errc::no_such_device_or_address, "Gerät nicht vorhanden"},
    {std::errc::resource_unavailable_try_again, "gerade nicht verfügbar"},
    {std::errc::interrupted, "unterbrochen"},
    {std::errc::timed_out, "Zeitüberschreitung"},
    {std::errc::operation_not_supported, "vom Datenträger nicht unterstützt"},
    {std::errc::function_not_supported, "vom Datenträger nicht unterstützt"},
};

}  // namespace

std::string file_error_text(const std::error_code& ec) {
    // Without this test the code would match no table row and read "Systemfehler 1".
    if (ec.category() == file_category()) return "keine gewöhnliche Datei";
#ifdef EDQUOT
    // std::errc has no member for an exhausted quota, so the table cannot hold it and the raw
    // errno value is compared.
    if (ec.category() == std::generic_category() && ec.value() == EDQUOT) return "Speicherkontingent erschöpft";
#endif
    const std::error_condition condition = file_error_condition(ec);
    for (const Reason& r : kReasons)
        if (condition == r.code) return r.text;
    // Also reached by a code that holds no error: value 0 gives "Systemfehler 0".
    return "Systemfehler " + std::to_string(ec.value());
}

// The value must not be 0, or the code would test as no error; message ignores it.
std::error_code not_a_regular_file_error() { return std::error_code(1, file_category()); }

std::string file_error_message(const std::string& text, const std::string& path, const std::error_code& ec) {
    std::string message = text + path + " (" + file_error_text(ec) + ")";
    // The message is passed as an argument, so a percent sign in the path is not read as a format.
    SDL_Log("kvr-collection: %s [%s %d: %s]", message.c_str(), ec.category().name(), ec.value(),
            ec.message().c_str());
    return message;
}

}  // namespace kvr
