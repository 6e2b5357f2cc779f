#pragma once
// Reading a file named by a user or found in a folder: only a regular file (a symbolic link
// to one is fine) of a size that fits its kind. A FIFO would block the reader until some
// writer appears, a device such as /dev/zero never ends, and a file far larger than its
// kind can be is damaged or not what it claims to be.

#include <cstdint>
#include <string>

namespace tv {

// Largest sizes of the files the program reads, each with ample room for its kind.
enum class FileKind {
    Signal,    // ".sga" signal file: 4 bytes a sample; a record holds at most 16666 samples
    Service,   // ".rec" raw readings, one decimal line each
    Filter,    // filter, selection and dictionary text files
    Settings,  // the INI settings files
};
std::int64_t file_size_limit(FileKind kind);

// Reads the whole of `path` into `bytes`. False, with `problem` saying why (the path, then
// "not a regular file (a FIFO)", "too large for a signal file (N bytes, at most M)", the
// system's reason such as a symbolic-link loop), when it cannot or must not be read. The
// open never waits for a writer.
bool read_regular_file(const std::string& path, FileKind kind, std::string& bytes, std::string& problem);

}  // namespace tv
