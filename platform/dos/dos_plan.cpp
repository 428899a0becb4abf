// The dry run of a command line: what dos_system would start, with which host paths, found
// the way the run finds them (dos_child.cpp) and changing nothing.
#include <memory>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drive_map.h"
#include "platform/dos/dos_parts.h"
#include "platform/dos/dos_program.h"
#include "platform/dos/dos_sfx.h"

namespace pc {

using namespace dos_impl;

CommandPlan dos_plan_command(const char* command_line) {
    CommandPlan plan;
    const std::vector<std::string> words = split_words(command_line != nullptr ? command_line : "");
    if (words.empty()) return plan;
    const std::unique_ptr<Program> program = find_program(words[0]);
    if (program == nullptr) {
        plan.error = kDosFileNotFound;
        plan.word = words[0];
        return plan;
    }
    // A place the program is handed: its host path, or why it has none (an image is
    // write-protected).
    const auto place = [&](const std::string& word, std::string& host) {
        const uint16_t error = host_path(split_path(word.c_str(), false, false), true, host);
        if (error == kDosWriteProtect || host.empty()) {
            plan.error = error == kDosWriteProtect || error == kDosInvalidDrive
                             ? error
                             : static_cast<uint16_t>(kDosPathNotFound);
            plan.word = word;
            return false;
        }
        return true;
    };
    const std::string head = program->head();
    if (head.starts_with("MZ") || head.starts_with("ZM")) {
        plan.kind = CommandPlan::Kind::SelfExtractor;
        plan.target = words.size() > 1 ? words[1] : ".";
        place(plan.target, plan.target_host);
        std::vector<SfxListed> entries;
        plan.listed = program->list(entries) == Unpack::kDone;
        for (const SfxListed& e : entries)
            plan.files.push_back(
                {e.path, e.folder, e.sized, e.size, e.skip != SfxListed::Skip::kNone});
        return plan;
    }
    plan.kind = CommandPlan::Kind::HostProgram;
    plan.program = dos_host_path(words[0].c_str());
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (!is_dos_path(words[i])) {
            plan.arguments.push_back(argument_utf8(words[i]));
            continue;
        }
        std::string host;
        if (!place(words[i], host)) return plan;
        plan.arguments.push_back(std::move(host));
    }
    plan.directory = dos_host_path(".");
    return plan;
}

}  // namespace pc
