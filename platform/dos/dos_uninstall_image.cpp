// Where an uninstall meets a disk image. The image writer (dos_image_write.h) reads a file of
// an image and removes files and empty folders from it as one atomic change; its place goes
// here, beside the folder's in dos_uninstall.cpp.
#include "platform/dos/dos_install_parts.h"

namespace pc::dos_impl {

std::unique_ptr<RemovalPlace> image_place(const std::string& image, std::string& message) {
    message = image +
              ": an installation into a disk image cannot be undone by this build (it has no "
              "image writer)";
    return nullptr;
}

}  // namespace pc::dos_impl
