// Where an uninstall meets a disk image: the image writer reads its files and removes them and
// the emptied folders as one atomic change, like an installation's commit.
#include "platform/dos/dos_image_write.h"
#include "platform/dos/dos_install_parts.h"

namespace pc::dos_impl {

namespace {

class ImagePlace : public RemovalPlace {
  public:
    explicit ImagePlace(std::string image) : image_(std::move(image)) {}

    bool read_file(const std::string& dos_path, std::string& bytes, std::string& why) override {
        return image_read_file(image_, dos_path, bytes, why);
    }

    // All or nothing: the image writer changes a copy and renames it over the image.
    bool remove(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                std::vector<KeptFile>&, std::vector<std::string>& folders_removed,
                std::string& message) override {
        return image_remove(image_, files, folders, message, &folders_removed);
    }

  private:
    std::string image_;
};

}  // namespace

std::unique_ptr<RemovalPlace> image_place(const std::string& image, std::string& message) {
    if (!image_writable(image, message)) return nullptr;
    return std::make_unique<ImagePlace>(image);
}

}  // namespace pc::dos_impl
