// The program's environment: a block of fixed size in DOS's layout, NAME=VALUE\0 ... \0.
#include <cstring>
#include <string_view>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_parts.h"
#include "platform/pc/host.h"

namespace pc {

namespace dos_impl {

namespace {

struct Environment {
    std::vector<char> block;  // the settings, each NUL-terminated, then one more NUL
    std::size_t used = 1;     // bytes taken, the final NUL included
} g_env;

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (cp437_upper(static_cast<uint8_t>(a[i])) != cp437_upper(static_cast<uint8_t>(b[i])))
            return false;
    }
    return true;
}

// The setting whose name is name: its offset in the block, or npos.
std::size_t locate(std::string_view name) {
    std::size_t at = 0;
    while (at + 1 < g_env.used) {
        const std::string_view entry(g_env.block.data() + at);
        const auto eq = entry.find('=');
        if (eq != entry.npos && same_name(entry.substr(0, eq), name)) return at;
        at += entry.size() + 1;
    }
    return std::string_view::npos;
}

void remove_at(std::size_t at) {
    const std::size_t len = std::strlen(g_env.block.data() + at) + 1;
    std::memmove(g_env.block.data() + at, g_env.block.data() + at + len, g_env.used - at - len);
    g_env.used -= len;
}

// Replaces or adds; false (and nothing changed) when the block has no room.
bool put(std::string_view setting) {
    const auto eq = setting.find('=');
    if (eq == 0 || eq == setting.npos || setting.find('\0') != setting.npos) return false;
    const std::string_view name = setting.substr(0, eq);
    const std::size_t old = locate(name);
    const std::size_t old_len =
        old == std::string_view::npos ? 0 : std::strlen(g_env.block.data() + old) + 1;
    if (eq + 1 == setting.size()) {  // "NAME=" removes
        if (old != std::string_view::npos) remove_at(old);
        return true;
    }
    if (g_env.used - old_len + setting.size() + 1 > g_env.block.size()) return false;
    if (old != std::string_view::npos) remove_at(old);
    // New settings go before the final NUL.
    char* end = g_env.block.data() + g_env.used - 1;
    std::memcpy(end, setting.data(), setting.size());
    end[setting.size()] = 0;
    end[setting.size() + 1] = 0;
    g_env.used += setting.size() + 1;
    return true;
}

}  // namespace

void env_reset(const Config& config) {
    g_env.block.assign(config.environment_size, 0);
    g_env.used = 1;
    for (const std::string& setting : config.environment)
        put(setting);
    if (locate("COMSPEC") == std::string_view::npos) put("COMSPEC=C:\\COMMAND.COM");
    if (locate("PROMPT") == std::string_view::npos) put("PROMPT=$p$g");
}

}  // namespace dos_impl

const char* dos_getenv(const char* name) {
    speaker_flush();
    if (name == nullptr || *name == 0 || std::strchr(name, '=') != nullptr) return nullptr;
    const std::size_t at = dos_impl::locate(name);
    if (at == std::string_view::npos) return nullptr;
    const char* entry = dos_impl::g_env.block.data() + at;
    return std::strchr(entry, '=') + 1;
}

bool dos_putenv(const char* setting) {
    speaker_flush();
    return setting != nullptr && dos_impl::put(setting);
}

}  // namespace pc
