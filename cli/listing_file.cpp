// The listing file's buffered writes.
#include "cli/listing_file.h"

#include <algorithm>
#include <cstring>

namespace ondrix {

ListingFile::~ListingFile() { close(); }

bool ListingFile::create(const char* name) {
    // Binary, so that CR LF reaches the file unchanged on every platform.
    file_ = std::fopen(name, "wb");
    if (file_ == nullptr) {
        return false;
    }
    // The buffer is ours; a second one in the stream would only copy every byte again.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
}

bool ListingFile::write_line(const spc700::LineBuffer& line, std::size_t size) {
    // There is always room for a whole line buffer, so each line is one fixed-size copy; only
    // its own characters count as written.
    if (buffer_.size() - used_ < line.size()) {
        flush();
    }
    if (failed_) {
        return false;
    }
    std::memcpy(buffer_.data() + used_, line.data(), line.size());
    used_ += std::min(size, line.size());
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
