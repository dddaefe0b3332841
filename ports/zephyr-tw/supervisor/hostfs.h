// The host folder that stands for the drive when the simulator runs a program
// (tarnwick run, --root DIR): a read-only file tree reached through these
// hooks, which the simulator implements. Paths are drive paths ("/lib/x.py",
// or relative to the drive root); "." and ".." segments never leave the root.
#pragma once

#include <stddef.h>

// Sets the host directory that stands for "/" (null: no host folder).
void port_hostfs_set_root(const char *root);
// 0: no such entry, 1: a directory, 2: a file.
int port_hostfs_stat(const char *path);
// Opens a file for reading; a handle >= 0, or -1 with *err set to an error
// number (2 not found, 21 a directory, 30 for any write mode: read-only).
int port_hostfs_open(const char *path, const char *mode, int *err);
// Bytes read (0 at the end), or -1 with *err.
long port_hostfs_read(int handle, void *buf, size_t len, int *err);
// New absolute position, or -1 with *err.
long port_hostfs_seek(int handle, long offset, int whence, int *err);
void port_hostfs_close(int handle);
