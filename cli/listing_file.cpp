// The listing file's writes.
#include "cli/listing_file.h"

#include "cli/files.h"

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

bool ListingFile::drain(std::span<const char> lines) {
    return file_ != nullptr && std::fwrite(lines.data(), 1, lines.size(), file_) == lines.size();
}

bool ListingFile::close() {
    const bool flushed = flush();
    if (file_ == nullptr) {
        return flushed;
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return flushed && closed;
}

} // namespace ondrix
