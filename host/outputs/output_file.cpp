/*
 * Writes through a stdio stream on the staged file's descriptor and reports failed writes as
 * OutputError. file_ is non-null while that stream is open. Only close commits the staged file.
 */
#include "host/outputs/output_file.h"

#include <cerrno>
#include <cstring>

namespace gm {

OutputFile::OutputFile(const std::string& path) : staged_(path) {
    file_ = fdopen(staged_.takeDescriptor(), "wb");
    if (file_ == nullptr) fail("cannot write");
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void OutputFile::fail(const char* what) {
    // Saved first, since building the message may change errno.
    const int error = errno;
    throw OutputError(std::string(what) + " " + path() + ": " + std::strerror(error));
}

void OutputFile::write(const void* data, size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) fail("cannot write");
}

void OutputFile::writeAt(long offset, const void* data, size_t size) {
    // Remembered so that the next write appends again after the patch.
    const long end = this->size();
    if (std::fseek(file_, offset, SEEK_SET) != 0) fail("cannot seek in");
    write(data, size);
    if (std::fseek(file_, end, SEEK_SET) != 0) fail("cannot seek in");
}

long OutputFile::size() {
    if (std::fflush(file_) != 0) fail("cannot write");
    std::fseek(file_, 0, SEEK_END);
    return std::ftell(file_);
}

void OutputFile::close() {
    if (file_ == nullptr) return;
    std::FILE* f = file_;
    // Cleared before fclose, which ends the stream even when it fails, so the destructor won't
    // close it again.
    file_ = nullptr;
    if (std::fclose(f) != 0) fail("cannot write");
    staged_.commit();
}

void OutputFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    staged_.discard();
}

} // namespace gm
