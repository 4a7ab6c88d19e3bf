#pragma once
// A folder on a file system of its own that is almost full: a small tmpfs
// mounted there while the object lives. Only root may mount; elsewhere
// Mounted() is false and the folder is left as it was.
#include <sys/mount.h>

#include <string>

namespace kivo::test {

class SmallDisk {
public:
    SmallDisk(const std::string& where, int sizeKB)
        : folder(where),
          mounted(::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                          ("size=" + std::to_string(sizeKB) + "k").c_str()) == 0) {}
    ~SmallDisk() {
        // Detached, so that a file a test left open cannot keep it mounted.
        if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted; }

private:
    std::string folder;
    bool mounted;
};

}  // namespace kivo::test
