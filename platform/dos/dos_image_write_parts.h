// What the writable image drive, its staging and its commits take from each other
// (dos_image_write*.cpp). Not for the library.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/fd.h"

namespace pc::dos_impl {

class Drive;
class FatImage;

// Why a change of an image failed, for the DOS line that says so.
enum class ImageFault { kNone, kRefused, kInUse, kReplaced, kFull, kFailed };

struct ImageError {
    ImageFault fault = ImageFault::kNone;
    std::string text;  // English, naming the image
};

// One DOS line on the console: the image of the drive is unchanged, and why.
void say_image_fault(int letter, ImageFault fault);

// The refusals of a writable image, on the image open for writing (fd) with its stat: the
// permissions, its format and file system, and other writers. With hold, the image's locks are
// taken on fd and kept while it stays open; without, they are only tested.
bool image_refusal(const std::string& image, int fd, const struct stat& st, bool hold,
                   ImageError& error);
// The same from the path: opened (for writing) and stat'ed first; fd receives it.
bool check_image(const std::string& image, Fd& fd, struct stat& st, bool hold, ImageError& error);

// One step of a change, a DOS path from the root ("\\WP51\\X.PRS").
struct ImageStep {
    enum Kind { kMakeFolder, kCopy, kRemove, kRemoveFolder, kRemoveTree } kind;
    std::string dos_path;
    std::string host;  // kCopy: the file whose bytes go there
};
// Applies the steps to a copy of the image, checks it and renames it over the image; the
// image is unchanged on any failure. No steps: nothing is done.
bool change_image(const std::string& image, const std::vector<ImageStep>& steps, ImageError& error);

// Test side: called in each change after the copy is checked, before the image is looked at
// again and replaced; nullptr: none.
void set_change_hook(void (*hook)());

// The private folder of the run (0700, under TMPDIR), made when first needed and removed at
// the end; "" when none can be made.
std::string private_folder();
void remove_private_folder();
// Removes a folder and everything beneath it, never following a link.
void remove_tree(const std::string& path);

// The staging of writable image drives, one per drive letter (dos_image_write_stage.cpp).
// Prepares the path (directories from the root, the last maybe a file when file_ok) for
// writing: the directory it names is copied out of the image with all it holds, a file alone,
// and for a path whose end is missing the directories that exist. kDosPathNotFound when a
// file stands in the way.
uint16_t stage_path(int letter, const std::string& image, const FatImage& fat,
                    const std::vector<std::string>& path, bool file_ok);
// The drive's staging folder as a folder drive; nullptr when nothing is staged.
std::unique_ptr<Drive> staged_drive(int letter);
// Whether the directory lies in what was copied out whole: it is read from the staging.
bool staged_whole(int letter, const std::vector<std::string>& dirs);
// Applies what was staged to each image and drops the staging; false with why at the first
// image that could not be changed (the others are still committed).
bool commit_stages(int& letter, ImageError& error);
// Drops every staging unwritten.
void stages_reset();

}  // namespace pc::dos_impl
