#pragma once
// A folder that takes no new file, also from root (who writes into any
// folder whatever its rights): marked immutable while the object lives, as a
// read-only disk would be. Not every file system can mark a folder so.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace kivo::test {

class LockedFolder {
public:
    explicit LockedFolder(const std::string& folder) : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
        if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return;
        flags |= FS_IMMUTABLE_FL;
        locked = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ~LockedFolder() {
        if (locked) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    // False where the file system cannot mark it.
    bool Locked() const { return locked; }

private:
    int fd;
    int flags = 0;
    bool locked = false;
};

}  // namespace kivo::test
