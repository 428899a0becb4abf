// Finding the program a DOS command line names (dos_program.cpp): on a folder a host file, on
// a diskette image its bytes, run from a private copy. Not for the library.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_sfx.h"

namespace pc::dos_impl {

class File;

// A program as the drive it lies on gives it.
class Program {
  public:
    virtual ~Program() = default;
    // Its first bytes (up to 256), to tell what kind of program it is.
    virtual std::string head() const = 0;
    // Unpacks it as a DOS self-extractor into the folder the path names (dos_sfx.h).
    virtual Unpack unpack(const SplitPath& target) = 0;
    // The entries it would write as a DOS self-extractor (dos_sfx.h), writing nothing.
    virtual Unpack list(std::vector<SfxListed>& out) = 0;
    // A host file the kernel can start: the program's own, or a copy of it removed with this;
    // "" when no copy can be made.
    virtual std::string runnable() = 0;
};

// The program file the first word of a command line names (a DOS path relative to the current
// drive and directory); without an extension .COM, .EXE and .BAT as DOS tries them. nullptr
// when there is none.
std::unique_ptr<Program> find_program(const std::string& word);

// The program at a host path; nullptr when it is no regular file.
std::unique_ptr<Program> host_program(const std::string& host);
// A program on a diskette, under its DOS name, read through open (a fresh reader from its
// start each time; nullptr when the file cannot be read). Its copy goes into a private folder
// of the user's (beneath the cache directory), named as on the diskette, written as it is read.
using FileOpener = std::function<std::unique_ptr<File>()>;
std::unique_ptr<Program> copied_program(std::string dos_name, FileOpener open);

}  // namespace pc::dos_impl
