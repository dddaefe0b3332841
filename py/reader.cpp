// Byte sources: the memory reader (and the file reader, in reader_file.cpp).
#include "py/reader.h"

namespace {

zv_reader_byte_t mem_readbyte(void *data) {
    zv_reader_mem_t *reader = (zv_reader_mem_t *)data;
    if (reader->cur < reader->end) {
        return *reader->cur++;
    }
    return ZV_READER_EOF;
}

void mem_close(void *data) {
    zv_reader_mem_t *reader = (zv_reader_mem_t *)data;
    if (reader->free_len > 0 && reader->free_len != ZV_READER_FREE_LEN_ROM) {
        m_del(char, (char *)reader->beg, reader->free_len);
    }
    m_del_obj(zv_reader_mem_t, reader);
}

}  // namespace

void zv_reader_new_mem(zv_reader_t *reader, const byte *buf, size_t len, size_t free_len) {
    zv_reader_mem_t *rm = m_new_obj(zv_reader_mem_t);
    rm->free_len = free_len;
    rm->beg = buf;
    rm->cur = buf;
    rm->end = buf + len;
    reader->data = rm;
    reader->readbyte = mem_readbyte;
    reader->close = mem_close;
}
