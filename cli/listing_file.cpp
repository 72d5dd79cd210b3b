// The listing file's writes.
#include "cli/listing_file.h"

namespace ondrix {

ListingFile::~ListingFile() {
    if (finished_) {
        remove_new_file(file_);
        return;
    }
    if (file_.stream != nullptr && file_.is_replacement()) {
        std::fclose(file_.stream);
        remove_new_file(file_);
        return;
    }
    close();
}

bool ListingFile::create(const char* name) {
    // Binary, so that CR LF reaches the file unchanged on every platform.
    file_ = open_output_file(name);
    if (file_.stream == nullptr) {
        return false;
    }
    // The buffer is ours; a second one in the stream would only copy every byte again.
    std::setvbuf(file_.stream, nullptr, _IONBF, 0);
    return true;
}

bool ListingFile::drain(std::span<const char> lines) {
    return file_.stream != nullptr &&
           std::fwrite(lines.data(), 1, lines.size(), file_.stream) == lines.size();
}

bool ListingFile::finish() {
    const bool flushed = flush();
    if (file_.stream == nullptr) {
        return flushed;
    }
    const bool closed = std::fclose(file_.stream) == 0;
    file_.stream = nullptr;
    if (!file_.is_replacement()) {
        return flushed && closed;
    }
    if (!flushed || !closed) {
        remove_new_file(file_);
        return false;
    }
    finished_ = true;
    return true;
}

bool ListingFile::put_in_place() {
    if (!finished_) {
        return true;
    }
    finished_ = false;
    return ondrix::put_in_place(file_);
}

bool ListingFile::close() { return finish() && put_in_place(); }

} // namespace ondrix
