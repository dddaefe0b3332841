// Host folder behind the drive in program-runner mode: read-only access to the
// files below one host directory. Drive paths are normalised segment by
// segment, so no path can name anything outside the root.
#include "ports/zephyr-tw/supervisor/hostfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_root;
bool g_have_root = false;

// The host path for a drive path, or false when it would leave the root.
bool host_path(const char *path, std::string *out) {
    if (!g_have_root) {
        return false;
    }
    std::vector<std::string> parts;
    std::string seg;
    for (const char *p = path;; ++p) {
        if (*p == '/' || *p == '\0') {
            if (seg == "..") {
                if (parts.empty()) {
                    return false;
                }
                parts.pop_back();
            } else if (!seg.empty() && seg != ".") {
                parts.push_back(seg);
            }
            seg.clear();
            if (*p == '\0') {
                break;
            }
        } else {
            seg += *p;
        }
    }
    *out = g_root;
    for (const std::string &s : parts) {
        *out += "/" + s;
    }
    // A symbolic link inside the root must not lead outside it either.
    char real_root[PATH_MAX], real_path[PATH_MAX];
    if (realpath(out->c_str(), real_path) != nullptr && realpath(g_root.c_str(), real_root) != nullptr) {
        size_t n = strlen(real_root);
        bool inside = strncmp(real_path, real_root, n) == 0 &&
                      (real_path[n] == '\0' || real_path[n] == '/' || (n == 1 && real_root[0] == '/'));
        if (!inside) {
            return false;
        }
    }
    return true;
}

}  // namespace

void port_hostfs_set_root(const char *root) {
    g_have_root = root != nullptr;
    g_root = root != nullptr ? root : "";
    while (g_root.size() > 1 && g_root.back() == '/') {
        g_root.pop_back();
    }
}

int port_hostfs_stat(const char *path) {
    std::string hp;
    struct stat st;
    if (!host_path(path, &hp) || ::stat(hp.c_str(), &st) != 0) {
        return 0;
    }
    return S_ISDIR(st.st_mode) ? 1 : 2;
}

int port_hostfs_open(const char *path, const char *mode, int *err) {
    if (strchr(mode, 'w') != nullptr || strchr(mode, 'a') != nullptr || strchr(mode, '+') != nullptr ||
        strchr(mode, 'x') != nullptr) {
        *err = 30;  // EROFS: the host folder is read-only
        return -1;
    }
    std::string hp;
    if (!host_path(path, &hp)) {
        *err = 2;
        return -1;
    }
    struct stat st;
    if (::stat(hp.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *err = 21;
        return -1;
    }
    const int fd = ::open(hp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno == ENOENT ? 2 : errno == EACCES ? 13 : 5;
        return -1;
    }
    return fd;
}

long port_hostfs_read(int handle, void *buf, size_t len, int *err) {
    for (;;) {
        const ssize_t n = ::read(handle, buf, len);
        if (n >= 0) {
            return (long)n;
        }
        if (errno != EINTR) {
            *err = 5;
            return -1;
        }
    }
}

long port_hostfs_seek(int handle, long offset, int whence, int *err) {
    const off_t r = ::lseek(handle, offset, whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET);
    if (r < 0) {
        *err = 22;
        return -1;
    }
    return (long)r;
}

void port_hostfs_close(int handle) {
    ::close(handle);
}
