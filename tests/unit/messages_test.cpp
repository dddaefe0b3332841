// Compressed message texts: every record of the catalogue decodes back to the
// text it was made from, decoding honours the record's length exactly, and
// ZV_MSG names the right record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "zv_fixture.h"

#include "py/qstr.h"
#include "supervisor/shared/translate.h"

namespace {

class Messages : public ::testing::Test {
protected:
    void SetUp() override { qstr_init(); }
};

std::string decode(const std::vector<uint8_t> &record) {
    const auto *rec = reinterpret_cast<zv_rom_error_text_t>(record.data());
    std::vector<char> buf(decompress_length(rec) + 8, '#');
    char *out = decompress(rec, buf.data());
    EXPECT_EQ(out, buf.data());
    EXPECT_EQ(buf[decompress_length(rec) - 1], '\0') << "NUL at the expanded length";
    EXPECT_EQ(buf[decompress_length(rec)], '#') << "nothing written past the NUL";
    return std::string(out);
}

// The record of catalogue entry i, copied into a buffer of exactly its size
// (up to the next record), so that a read past its end shows under the
// sanitizers.
std::vector<uint8_t> record_of(unsigned i) {
    using namespace zv_msg_catalogue;
    const size_t start = offsets[i];
    const size_t end = i + 1 < count ? offsets[i + 1] : sizeof(pool);
    std::vector<uint8_t> rec(end - start);
    memcpy(rec.data(), &pool[start], rec.size());
    return rec;
}

TEST_F(Messages, EveryRecordDecodesToItsText) {
    using namespace zv_msg_catalogue;
    ASSERT_GT(count, 0u);
    for (unsigned i = 0; i < count; ++i) {
        const std::string text(texts[i], text_lengths[i]);
        EXPECT_EQ(decode(record_of(i)), text) << "entry " << i;
    }
}

TEST_F(Messages, CatalogueExercisesQstrReferencesAndWords) {
    // The round trip above only covers the qstr and dictionary paths of the
    // decoder if the catalogue uses them.
    EXPECT_GT(zv_msg_catalogue::qstr_references, 0u);
    EXPECT_GT(zv_msg_catalogue::word_references, 0u);
}

TEST_F(Messages, TextsAreSortedAndUnique) {
    using namespace zv_msg_catalogue;
    for (unsigned i = 1; i < count; ++i) {
        EXPECT_LT(strcmp(texts[i - 1], texts[i]), 0) << texts[i];
    }
}

TEST_F(Messages, DecodingStopsExactlyAtTheStoredLength) {
    // With a shorter length in byte 0 the same stream yields exactly the
    // prefix, even when that cuts a dictionary word or a qstr's text, and
    // nothing beyond it is written.
    using namespace zv_msg_catalogue;
    for (unsigned i = 0; i < count; ++i) {
        const std::string text(texts[i], text_lengths[i]);
        std::vector<uint8_t> rec = record_of(i);
        for (size_t n = 0; n < text.size(); ++n) {
            rec[0] = (uint8_t)n;
            ASSERT_EQ(decode(rec), text.substr(0, n)) << "entry " << i << " cut at " << n;
        }
    }
}

TEST_F(Messages, EmptyMessageReadsNoBits) {
    // A one-byte record: any bit read would be past the end.
    const std::vector<uint8_t> rec{0};
    EXPECT_EQ(decode(rec), "");
    EXPECT_EQ(decompress_length(ZV_MSG("")), 1u);
    char buf[1] = {'x'};
    EXPECT_STREQ(decompress(ZV_MSG(""), buf), "");
}

TEST_F(Messages, MsgNamesTheRecordOfItsText) {
    struct Case {
        zv_rom_error_text_t msg;
        const char *text;
    };
    const Case cases[] = {
        {ZV_MSG("'%q' object isn't callable"), "'%q' object isn't callable"},
        {ZV_MSG("Traceback (most recent call last):\r\n"), "Traceback (most recent call last):\r\n"},
        {ZV_MSG("division by zero"), "division by zero"},
        {ZV_MSG("%q must be of type %q or %q, not %q"), "%q must be of type %q or %q, not %q"},
        {ZV_MSG("exceptions must derive from BaseException"), "exceptions must derive from BaseException"},
    };
    for (const Case &c : cases) {
        std::vector<char> buf(decompress_length(c.msg));
        EXPECT_STREQ(decompress(c.msg, buf.data()), c.text);
        EXPECT_EQ(decompress_length(c.msg), strlen(c.text) + 1);
    }
}

// Console output of a message: captured from the process's standard output,
// where the simulated console writes in runner mode.
class ConsoleMessages : public ZvFixture {};

TEST_F(ConsoleMessages, SerialWriteCompressedPrintsTheText) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int saved = dup(1);
    dup2(fds[1], 1);
    serial_write_compressed(ZV_MSG("Traceback (most recent call last):\r\n"));
    serial_write_compressed(ZV_MSG(""));
    dup2(saved, 1);
    close(saved);
    close(fds[1]);
    char buf[128];
    ssize_t n = read(fds[0], buf, sizeof(buf));
    close(fds[0]);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, (size_t)n), "Traceback (most recent call last):\r\n");
}

}  // namespace
