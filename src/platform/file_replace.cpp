#include "platform/file_replace.h"

#include "platform/output_file.h"

namespace kvr {

bool write_file_data(const std::string& path, const void* data, std::size_t size, bool sync, std::error_code& ec) {
    ec.clear();
    OutputFile file;
    if (!file.open(path, ec)) return false;
    if (!file.write(data, size, ec) || (sync && !file.sync(ec))) {
        std::error_code ignored;  // the first error is the one to report
        file.close(ignored);
        return false;
    }
    return file.close(ec);
}

}  // namespace kvr
