#include "host/outputs/staged_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "host/common/stop_signals.h"
#include "host/outputs/output_error.h"

namespace gm {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failWith(const std::string& target, const std::string& reason) {
    throw OutputError("cannot write " + target + ": " + reason);
}

[[noreturn]] void failWithErrno(const std::string& target) { failWith(target, std::strerror(errno)); }

// The problem with writing into a non-regular file that exists, or empty.
std::string specialFileProblem(const struct stat& info, int descriptor) {
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
        return "it is a pipe; the file is completed at its start when the run ends, so it must be a file";
    if (descriptor >= 0 && lseek(descriptor, 0, SEEK_CUR) < 0)
        return "it cannot seek; the file is completed at its start when the run ends, so it must be a file";
    return {};
}

// Read once: umask can only be read by setting it.
mode_t newFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

} // namespace

std::string outputTargetProblem(const std::string& target) {
    struct stat info {};
    if (stat(target.c_str(), &info) != 0) return {};
    if (S_ISREG(info.st_mode)) return {};
    if (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
        return specialFileProblem(info, -1);
    // A device: open it to see whether it seeks.
    const int descriptor = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return std::strerror(errno);
    std::string problem = specialFileProblem(info, descriptor);
    close(descriptor);
    return problem;
}

StagedFile::StagedFile(std::string target) : target_(std::move(target)) {
    struct stat info {};
    if (stat(target_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
            failWith(target_, specialFileProblem(info, -1));
        descriptor_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor_ < 0) failWithErrno(target_);
        const std::string problem = specialFileProblem(info, descriptor_);
        if (!problem.empty()) {
            close(descriptor_);
            descriptor_ = -1;
            failWith(target_, problem);
        }
        inPlace_ = true;
        writePath_ = target_;
        return;
    }
    const fs::path path(target_);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) failWith(target_, "cannot create the folder " + folder.string() + ": " + error.message());
    if (path.filename().empty()) failWith(target_, "it is a folder");
    std::string hidden(".");
    hidden.append(path.filename().string()).append(".");
    createHidden(folder / hidden);
    // The file is made private; the finished file gets the mode of the one it replaces, or what
    // a newly created file would get.
    const bool replacing = stat(target_.c_str(), &info) == 0;
    fchmod(descriptor_, replacing ? (info.st_mode & 07777) : newFileMode());
}

// A new hidden file `prefix` + six random letters. Its name is held for removal before the file
// exists, so that a second stop signal at any moment leaves no file behind.
void StagedFile::createHidden(const fs::path& prefix) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::minstd_rand entropy(std::random_device{}());
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix.string();
        for (int i = 0; i < 6; ++i) name.push_back(kLetters[letter(entropy)]);
        scratchSlot_ = holdScratchFile(name);
        descriptor_ = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor_ >= 0) {
            writePath_ = std::move(name);
            return;
        }
        const int error = errno;
        releaseScratchFile(scratchSlot_);
        scratchSlot_ = -1;
        if (error != EEXIST) {
            errno = error;
            failWithErrno(target_);
        }
    }
    failWith(target_, "no free temporary name beside it");
}

StagedFile::~StagedFile() {
    if (descriptor_ >= 0) close(descriptor_);
    if (!done_) discard();
}

int StagedFile::takeDescriptor() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

void StagedFile::commit() { replaceTarget(true); }

void StagedFile::commitNow() { replaceTarget(false); }

void StagedFile::replaceTarget(bool mayWait) {
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
    done_ = true;
    if (inPlace_) return;
    if (mayWait && wholeScratchFile(scratchSlot_, target_)) {
        waiting_ = true; // the slot is the run's until it commits
        return;
    }
    // The name is let go only once the file has its own: a second stop signal in between
    // removes nothing of the finished file.
    if (std::rename(writePath_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        unlink(writePath_.c_str());
        releaseScratchFile(scratchSlot_);
        errno = error;
        failWithErrno(target_);
    }
    releaseScratchFile(scratchSlot_);
}

void StagedFile::discard() {
    if (waiting_) {
        waiting_ = false;
        dropWholeFile(scratchSlot_, writePath_);
        return;
    }
    if (done_) return;
    done_ = true;
    if (inPlace_) return;
    unlink(writePath_.c_str());
    releaseScratchFile(scratchSlot_);
}

} // namespace gm
