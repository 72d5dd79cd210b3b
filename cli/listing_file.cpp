// The listing file's buffered writes.
#include "cli/listing_file.h"

#include "cli/files.h"

#include <cstring>

namespace ondrix {

ListingFile::~ListingFile() { close(); }

bool ListingFile::create(const char* name) {
    // Binary, so that CR LF reaches the file unchanged on every platform.
    file_ = open_file(name, "wb");
    if (file_ == nullptr) {
        return false;
    }
    // The buffer is ours; a second one in the stream would only copy every byte again.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
}

bool ListingFile::write_line(std::string_view line) {
    if (line.size() > buffer_.size() - used_ && !flush()) {
        return false;
    }
    if (line.size() > buffer_.size()) {
        failed_ = std::fwrite(line.data(), 1, line.size(), file_) != line.size();
        return !failed_;
    }
    std::memcpy(buffer_.data() + used_, line.data(), line.size());
    used_ += line.size();
    return true;
}

bool ListingFile::flush() {
    if (failed_) {
        return false;
    }
    if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, file_) != used_) {
        failed_ = true;
    }
    used_ = 0;
    return !failed_;
}

bool ListingFile::close() {
    if (file_ == nullptr) {
        return !failed_;
    }
    const bool flushed = flush();
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    failed_ = failed_ || !closed;
    return flushed && closed;
}

} // namespace ondrix
