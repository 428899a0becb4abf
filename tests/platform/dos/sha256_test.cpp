// SHA-256 against the published test vectors and against sha256sum, fed whole and in pieces
// that cross the block boundaries.
#include "platform/dos/sha256.h"
#include "tests/test_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

TEST(Sha256Test, PublishedVectors) {
    struct Case {
        std::string message, digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 60));
        EXPECT_EQ(pc::sha256_hex(c.message), c.digest);
        // In pieces of every length from 1 to 130: the buffer across each block boundary.
        pc::Sha256 h;
        std::size_t at = 0;
        for (std::size_t piece = 1; at < c.message.size(); piece = piece % 130 + 1) {
            const std::size_t n = std::min(piece, c.message.size() - at);
            h.update(c.message.data() + at, n);
            at += n;
        }
        EXPECT_EQ(h.finish_hex(), c.digest);
        // The object starts afresh after its digest.
        EXPECT_EQ(h.finish_hex(), cases[0].digest);
    }
}

// Random files of lengths around the padding's edges (55, 56, 63, 64 bytes) and larger ones,
// each hashed from its descriptor and by sha256sum.
TEST(Sha256Test, FilesAsSha256sumHashesThem) {
    std::mt19937 random(25);
    for (const std::size_t size : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 4096u, 200001u}) {
        SCOPED_TRACE(size);
        char path[] = "/tmp/kaldo-sha.XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        std::string data(size, '\0');
        for (char& c : data)
            c = static_cast<char>(random());
        ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        std::string hex;
        uint64_t length = 0;
        ASSERT_TRUE(pc::sha256_fd(fd, hex, length));
        ::close(fd);
        EXPECT_EQ(length, size);
        const std::string line = test_text::command_output(std::string("sha256sum ") + path);
        ::unlink(path);
        ASSERT_GE(line.size(), 64u);
        EXPECT_EQ(hex, line.substr(0, 64));
    }
}

}  // namespace
