// DOS self-extractors: an MZ program that carries a ZIP or LHA archive after its stub. The
// interpreter cannot run the stub, so it unpacks the archive itself, as the program would.
#pragma once

#include <string>

namespace pc::dos_impl {

// Unpacks the archive the DOS program at host path `program` carries into the host folder
// `target` (created when missing), writing a line per file and a last line with the count to
// the console. Entries that would leave the target (absolute, "..", links) are skipped with a
// line; existing files are replaced, never written through. A damaged archive or a full disk
// ends the unpacking with a message. Files keep the archive's dates. False, having written nothing,
// when the program carries no archive.
bool run_self_extractor(const std::string& program, const std::string& target);
// The same for a program's bytes (one read from a diskette image).
bool run_self_extractor_bytes(const std::string& program, const std::string& target);

}  // namespace pc::dos_impl
