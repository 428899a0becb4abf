// Writing into disk images: the checks a writable image drive ("--drive C=disk.img,rw") must
// pass, and the changes made to an image as a whole, for the start and the uninstall. Each
// change goes into a copy of the image beside it, written with mtools, read back with the
// program's own FAT reader and renamed over the image: the old image or the new one, never a
// mix. Messages are English, for the command line.
#pragma once

#include <string>
#include <vector>

#include "platform/pc/pc.h"

namespace pc {

// Whether the image may be written now; why not in message: a folder, a block device, a file
// the user or whose folder the user cannot write, qcow2, VHD or VMDK, FAT32, a truncated or
// damaged file system, another process holding it open for writing or locking it.
bool image_writable(const std::string& image, std::string& message);
// A file of the image (DOS path from the root, "\\WP51\\X.PRS"), read with the program's own
// reader.
bool image_read_file(const std::string& image, const std::string& dos_path, std::string& bytes,
                     std::string& message);
// Removes the files, then each folder when empty (deepest first), as one atomic change like a
// commit. Files already gone are no error; a folder that still holds anything is kept.
// folders_removed, when given, gets the folders (as given) that went.
bool image_remove(const std::string& image, const std::vector<std::string>& files,
                  const std::vector<std::string>& folders, std::string& message,
                  std::vector<std::string>* folders_removed = nullptr);

// The writable drives of the configuration checked before the terminal is taken over: false
// with a message naming the --drive value for the first that cannot be written.
bool dos_check_writable(const Config& config, std::string& message);

}  // namespace pc
