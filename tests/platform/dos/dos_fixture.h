// A machine on the script host whose drives are folders of a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

// An environment variable set (or, with nullopt, unset) for the life of this, then put back.
struct EnvSetting {
    std::string name;
    std::optional<std::string> old;
    EnvSetting(std::string n, const std::optional<std::string>& value) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str())) old = v;
        set(value);
    }
    ~EnvSetting() { set(old); }
    void set(const std::optional<std::string>& value) const {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

struct DosTest : ::testing::Test {
    std::filesystem::path dir;
    pc::ScriptHost host;
    pc::Config config;

    void SetUp() override {
        char tmpl[] = "/tmp/kaldo-dos.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        config.start = "C:\\";  // when C: is mapped
    }
    void TearDown() override {
        pc::shutdown();
        std::filesystem::remove_all(dir);
    }

    // Maps the drive letter to dir/folder (the folder itself is not created).
    std::filesystem::path map(char drive, const std::string& folder) {
        config.drives[drive - 'A'] = (dir / folder).string();
        return dir / folder;
    }
    void start() { pc::reset(config, host); }

    std::filesystem::path mkdir(const std::string& rel) {
        std::filesystem::create_directories(dir / rel);
        return dir / rel;
    }
    std::filesystem::path write(const std::string& rel, const std::string& content) {
        std::filesystem::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << content;
        return dir / rel;
    }
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The names a search finds, in the order found.
    static std::vector<std::string> find_all(const char* pattern, uint8_t mask,
                                             uint16_t* first_error = nullptr) {
        std::vector<std::string> names;
        pc::DosFind f;
        uint16_t e = pc::dos_find_first(pattern, mask, &f);
        if (first_error) *first_error = e;
        while (e == pc::kDosOk) {
            names.emplace_back(f.name);
            e = pc::dos_find_next(&f);
        }
        return names;
    }
    // The attribute byte of one entry (by its DOS name), or -1 when the search misses it.
    static int attrib_of(const char* directory, const std::string& name, uint8_t mask = 0x37) {
        pc::DosFind f;
        const std::string pattern = std::string(directory) + "\\*.*";
        for (uint16_t e = pc::dos_find_first(pattern.c_str(), mask, &f); e == pc::kDosOk;
             e = pc::dos_find_next(&f)) {
            if (name == f.name) return f.attrib;
        }
        return -1;
    }
    static std::string cwd(uint8_t drive = 0) {
        char buf[68] = {};
        const uint16_t e = pc::dos_get_cwd(drive, buf, sizeof buf);
        return e == pc::kDosOk ? std::string(buf) : "error " + std::to_string(e);
    }
    // Runs a command line (UTF-8) with the cursor at the top; the rows it wrote, without
    // trailing blanks.
    std::vector<std::string> run_rows(const char* line, int rows) {
        pc::bios_set_cursor_pos(0, 0, 0);
        EXPECT_EQ(pc::dos_system(pc::utf8_to_cp437(line).c_str()), 0);
        std::vector<std::string> out;
        for (int y = 0; y < rows; ++y) {
            std::string r = host.row(y);
            while (!r.empty() && r.back() == ' ')
                r.pop_back();
            out.push_back(r);
        }
        return out;
    }
    // The whole file through dos_read_line with the given buffer size.
    static std::vector<std::string> lines(const char* path, std::size_t size) {
        uint16_t error = 0;
        const int h = pc::dos_open(path, &error);
        EXPECT_GE(h, 5) << path << " error " << error;
        std::vector<std::string> out;
        std::vector<char> buf(size);
        while (h >= 0) {
            const std::size_t n = pc::dos_read_line(h, buf.data(), size);
            if (n == 0) break;
            EXPECT_EQ(buf[n], 0);
            out.emplace_back(buf.data(), n);
        }
        pc::dos_close(h);
        return out;
    }
};
